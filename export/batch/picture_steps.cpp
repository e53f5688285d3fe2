/*
 * Builds the list of steps from the settings and runs a picture's rows through it. Two things
 * travel from step to step in through(): the rows, and the rectangle `at` telling where they lie;
 * bounds() follows the rectangle alone. A step that changes the size or place of the picture
 * therefore needs a `moved` that agrees with its `rows`. With trimming on, look() has to run
 * before rows() and bounds(), because it fills the `trimmed` that the cut reads.
 */
#include "export/batch/picture_steps.h"

#include "export/batch/layer_stack.h"
#include "export/batch/plan.h"
#include "pictures/canvas.h"
#include "pictures/scale.h"

namespace {

using Step = PictureSteps::Step;

// A null rectangle (no width and no height) means the job has no artboard rectangle.
QRect CanvasOf(const PictureJob& job) {
    return job.canvas.isNull() ? QRect(QPoint(0, 0), job.document) : job.canvas;
}

// The layer's pixels at their place on a transparent picture of the
// document, or of the artboard it lies in.
Step Canvas() {
    return {
        .rows =
            [](std::unique_ptr<PictureRows> rows, QRect at, const PictureJob& job) {
                // The picture's offset is relative to the canvas: at (30, 40) on an artboard
                // starting at (10, 10) it is drawn at (20, 30).
                const QRect canvas = CanvasOf(job);
                return CanvasRows(std::move(rows), at.topLeft() - canvas.topLeft(), canvas.size());
            },
        .moved = [](QRect, const PictureJob& job) { return CanvasOf(job); },
    };
}

// The under- and overlays rendered over the picture's own rectangle.
Step LayersAround() {
    return {.rows = [](std::unique_ptr<PictureRows> rows, QRect at,
                       const PictureJob& job) -> std::unique_ptr<PictureRows> {
        if (!job.under && !job.over)
            return rows;
        // The size comes from the rows themselves, the place from `at`, so the rendered layers
        // have the same size as the picture they are stacked with.
        const QRect area(at.topLeft(), QSize(rows->width(), rows->height()));
        std::unique_ptr<PictureRows> under = job.under ? job.under(area) : nullptr;
        std::unique_ptr<PictureRows> over = job.over ? job.over(area) : nullptr;
        return StackedRows(std::move(under), std::move(rows), std::move(over));
    }};
}

// The bounds of the pixels that are not fully transparent, read once.
Step Trim() {
    return {.look = [](PictureRows& rows, PictureJob& job) {
        job.trimmed = VisibleBounds(rows);
        if (job.trimmed->isEmpty())
            throw EmptyAfterTrim{};
    }};
}

// The picture cut to what trimming keeps.
Step Crop() {
    // Reads `trimmed` without a check, so look() must have set it. A kept area starting at (5, 3)
    // shifts the rows by (-5, -3), which brings its first pixel to (0, 0).
    return {
        .rows =
            [](std::unique_ptr<PictureRows> rows, QRect, const PictureJob& job) {
                return CanvasRows(std::move(rows), -job.trimmed->topLeft(), job.trimmed->size());
            },
        .moved = [](QRect at,
                    const PictureJob& job) { return job.trimmed->translated(at.topLeft()); },
    };
}

// Resampled on the scaled document's grid, so that pictures scaled one by
// one line up as the document scaled whole would.
Step Scale() {
    return {
        .rows =
            [](std::unique_ptr<PictureRows> rows, QRect at, const PictureJob& job) {
                return ScaledRows(std::move(rows), at.topLeft(), job.scale);
            },
        .moved = [](QRect at, const PictureJob& job) { return ScaledRect(at, job.scale); },
    };
}

// A transparent border, left and right `pad.x()`, top and bottom `pad.y()`.
Step Padding(QPoint pad) {
    return {
        .rows =
            [pad](std::unique_ptr<PictureRows> rows, QRect, const PictureJob&) {
                const QSize size(rows->width() + 2 * pad.x(), rows->height() + 2 * pad.y());
                return CanvasRows(std::move(rows), pad, size);
            },
        .moved =
            [pad](QRect at, const PictureJob&) {
                // Padding runs after the scale, so it counts pixels of the file: 4 stays 4 at
                // scale 2.
                return at.adjusted(-pad.x(), -pad.y(), pad.x(), pad.y());
            },
    };
}

}  // namespace

PictureSteps::PictureSteps(const BatchSettings& settings) {
    if (settings.canvas || settings.artboardCanvas)
        steps_.push_back(Canvas());
    if (!settings.underlays.empty() || !settings.overlays.empty())
        steps_.push_back(LayersAround());
    if (settings.trim) {
        // Trim comes before the cut because its look runs only the steps ahead of it, when
        // `trimmed` is not yet set.
        steps_.push_back(Trim());
        steps_.push_back(Crop());
    }
    steps_.push_back(Scale());
    const QPoint pad(settings.padX, settings.padY);
    if (!pad.isNull())
        steps_.push_back(Padding(pad));
}

void PictureSteps::look(const PictureSource& source, PictureJob& job) const {
    // The source is opened again for each look, since looking uses up the rows.
    for (size_t i = 0; i < steps_.size(); ++i)
        if (steps_[i].look)
            steps_[i].look(*through(i, source(), job), job);
}

std::unique_ptr<PictureRows> PictureSteps::rows(std::unique_ptr<PictureRows> source,
                                                const PictureJob& job) const {
    return through(steps_.size(), std::move(source), job);
}

QRect PictureSteps::bounds(const PictureJob& job) const {
    QRect at = job.bounds;
    for (const Step& step : steps_)
        if (step.moved)
            at = step.moved(at, job);
    return at;
}

std::unique_ptr<PictureRows> PictureSteps::through(size_t count, std::unique_ptr<PictureRows> rows,
                                                   const PictureJob& job) const {
    QRect at = job.bounds;
    for (size_t i = 0; i < count; ++i) {
        const Step& step = steps_[i];
        // The step gets `at` as it was before the step moved it, so `rows` must come before
        // `moved`.
        if (step.rows)
            rows = step.rows(std::move(rows), at, job);
        if (step.moved)
            at = step.moved(at, job);
    }
    return rows;
}
