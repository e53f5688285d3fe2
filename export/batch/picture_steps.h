#pragma once

// The pixel work between a layer's source and its encoder, one step at a
// time, in the order the steps run: the canvas (the document's, or an
// artboard's), the layers rendered around the picture, trimming (which
// looks at the picture first) and the cut to what it keeps, the scale, the
// padding. Each step takes the rows of the picture and gives the rows the
// next one takes, a band at a time, and moves the rectangle the picture
// covers in the document.
//
//   const PictureSteps steps(settings);
//   PictureJob job{layerRectangle, documentSize};
//   steps.look(source, job);  // once a picture, before its files
//   job.scale = 2;
//   encode(steps.rows(source(), job), steps.bounds(job));

#include "pictures/picture_rows.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct BatchSettings;

// A picture with no pixel left once trimmed: passed over, not a failure.
struct EmptyAfterTrim {};

// What the steps know of the picture they make, beyond its rows.
struct PictureJob {
    // The layers rendered over an area of the document.
    using Render = std::function<std::unique_ptr<PictureRows>(QRect area)>;

    // Where the source's picture lies in the document.
    QRect bounds = {};
    QSize document = {};
    // What the canvas step lays it on, in the document: its artboard's
    // rectangle; none: the document's.
    QRect canvas = {};
    // The layers beneath and above the picture (--underlay, --overlay); none
    // when there are none to draw.
    Render under = {}, over = {};
    // What trimming keeps, in the picture's own coordinates, once looked for.
    std::optional<QRect> trimmed = {};
    double scale = 1;  // of the file in the making
};

class PictureSteps {
public:
    // The steps the settings ask for.
    explicit PictureSteps(const BatchSettings& settings);

    // Once a picture, before its files: each step that looks at the picture
    // (trimming) reads what the steps before it make of `source`, opened
    // anew. Raises EmptyAfterTrim for a picture with nothing to keep.
    void look(const PictureSource& source, PictureJob& job) const;

    // What every step makes of the source's rows.
    std::unique_ptr<PictureRows> rows(std::unique_ptr<PictureRows> source,
                                      const PictureJob& job) const;

    // Where that picture lies in the document scaled by the job's scale.
    QRect bounds(const PictureJob& job) const;

    struct Step {
        // The rows it gives from those it takes, which cover `at`; none:
        // the rows it takes.
        std::function<std::unique_ptr<PictureRows>(std::unique_ptr<PictureRows>, QRect at,
                                                   const PictureJob&)>
            rows = {};
        // What the picture it gives covers; none: `at`.
        std::function<QRect(QRect at, const PictureJob&)> moved = {};
        // What it learns of the picture before any file; none: nothing.
        std::function<void(PictureRows&, PictureJob&)> look = {};
    };

private:
    // The rows through the first `count` steps.
    std::unique_ptr<PictureRows> through(size_t count, std::unique_ptr<PictureRows> rows,
                                         const PictureJob& job) const;

    std::vector<Step> steps_;
};
