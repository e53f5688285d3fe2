#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

#include <functional>
#include <vector>

struct BatchSettings;

// Where a layer's picture belongs: its top left corner in the document, and
// the document's size.
struct LayerPlace {
    QPoint topLeft;
    QSize document;
};

// The pixel work between a layer's source and its encoder, one step at a
// time; each takes the picture and gives the one the next step takes.
using PictureStep = std::function<QImage(const QImage& picture, const LayerPlace& place)>;

// The steps the settings ask for, in the order they run.
std::vector<PictureStep> PictureStepsFor(const BatchSettings& settings);
