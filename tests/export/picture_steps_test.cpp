// The command line's picture steps over a small picture: what trimming
// sees, where each step leaves the picture, and that the rectangle the steps
// report is the one their rows fill.
#include "export/batch/picture_steps.h"
#include "export/batch/plan.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// A picture of `size`, transparent but for one opaque pixel of `colour` at `at`.
QImage Dot(QSize size, QPoint at, QRgb colour) {
    QImage picture(size, QImage::Format_RGBA8888);
    picture.fill(Qt::transparent);
    picture.setPixelColor(at, QColor::fromRgb(colour));
    return picture;
}

std::string Shown(QRect r) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

}  // namespace

TEST(PictureSteps, TrimmingSeesTheLayersAroundAndTheBoundsAreWhatTheRowsFill) {
    // A 4 x 3 layer at (10, 20) of a 40 x 40 document, its one pixel at its
    // bottom right; the underlay's one pixel is at the top left of the area
    // it is rendered over.
    const QRect layer(10, 20, 4, 3);
    const QSize document(40, 40);
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    const struct {
        const char* name;
        bool canvas = false, trim = false, underlay = false;
        QRect artboard = {};  // --artboard-canvas: the artboard the layer lies in
        QPoint pad = {};
        double scale = 1;
        const char* trimmed = "";  // what trimming keeps, when it trims
        const char* bounds;
        QPoint redAt = {}, blueAt = {};  // in the picture written, at scale 1
    } cases[] = {
        {.name = "the underlay's pixel kept by trimming",
         .trim = true,
         .underlay = true,
         .pad = {2, 1},
         .trimmed = "0,0 4x3",
         .bounds = "8,19 8x5",
         .redAt = {5, 3},
         .blueAt = {2, 1}},
        {.name = "alone, trimmed to its pixel",
         .trim = true,
         .trimmed = "3,2 1x1",
         .bounds = "13,22 1x1"},
        {.name = "on the canvas",
         .canvas = true,
         .underlay = true,
         .bounds = "0,0 40x40",
         .redAt = {13, 22}},
        {.name = "on its artboard's canvas, the underlay over the artboard",
         .underlay = true,
         .artboard = QRect(8, 18, 12, 10),
         .bounds = "8,18 12x10",
         .redAt = {5, 4},
         .blueAt = {0, 0}},
        {.name = "scaled on the document's grid, then padded",
         .trim = true,
         .underlay = true,
         .pad = {2, 1},
         .scale = 2,
         .trimmed = "0,0 4x3",
         .bounds = "18,39 12x8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatchSettings settings;
        settings.canvas = c.canvas;
        settings.artboardCanvas = !c.artboard.isNull();
        settings.trim = c.trim;
        settings.padX = c.pad.x();
        settings.padY = c.pad.y();
        if (c.underlay)
            settings.underlays.emplace_back(QStringLiteral("*"));
        const PictureSteps steps(settings);
        PictureJob job{layer, document, c.artboard};
        QRect renderedOver;
        if (c.underlay)
            job.under = [&](QRect area) {
                renderedOver = area;
                return RowsOf(Dot(area.size(), QPoint(0, 0), blue));
            };
        const PictureSource source = [&] { return RowsOf(Dot(layer.size(), QPoint(3, 2), red)); };
        steps.look(source, job);
        EXPECT_EQ(job.trimmed ? Shown(*job.trimmed) : "", c.trimmed);
        job.scale = c.scale;
        const QImage written = ReadWhole(*steps.rows(source(), job));
        EXPECT_EQ(Shown(steps.bounds(job)), c.bounds);
        EXPECT_EQ(written.size(), steps.bounds(job).size());
        if (c.underlay) {
            const QRect over = c.canvas               ? QRect(QPoint(0, 0), document)
                               : !c.artboard.isNull() ? c.artboard
                                                      : layer;
            EXPECT_EQ(Shown(renderedOver), Shown(over));
        }
        if (c.scale != 1)
            continue;
        EXPECT_EQ(written.pixel(c.redAt), QColor(red).rgba());
        if (c.underlay) {
            EXPECT_EQ(written.pixel(c.blueAt), QColor(blue).rgba());
        }
    }
}
