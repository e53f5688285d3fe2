#pragma once

#include "pictures/picture_rows.h"

#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

struct BatchSettings;

// Where a layer's picture belongs: its top left corner in the document, and
// the document's size.
struct LayerPlace {
    QPoint topLeft;
    QSize document;
};

// The pixel work between a layer's source and its encoder, one step at a
// time; each takes the rows of the picture and gives the rows the next step
// takes, a band at a time.
using PictureStep =
    std::function<std::unique_ptr<PictureRows>(std::unique_ptr<PictureRows>, const LayerPlace&)>;

// The steps the settings ask for, in the order they run.
std::vector<PictureStep> PictureStepsFor(const BatchSettings& settings);
