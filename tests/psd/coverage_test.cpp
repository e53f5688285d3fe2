// What a node's clip rectangle and vector mask let through at each column of
// a row of the render's area, where both are known exactly: a rectangle on
// whole pixels.
#include "psd/render/coverage.h"
#include "psd/read/mask_rows.h"
#include "psd/render/vector_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The render's area: document columns [1, 9), rows [0, 10).
const psd::Rect kArea{0, 1, 10, 9};

std::vector<float> row(psd::Coverage& coverage, psd::RenderNode& node, int32_t y) {
    const float* values = coverage.at(node, y);
    return std::vector<float>(values, values + kArea.width());
}

// A vector mask of the rectangle of columns [4, 6) and rows [2, 5), drawn over
// `raster` (columns [3, 7) and rows [0, 8)) at `density`, as the tree opens it.
void giveVectorMask(psd::RenderNode& node, uint8_t density) {
    psd::VectorMask mask;
    psd::Subpath rectangle;
    for (const psd::PathPoint p : {psd::PathPoint{4, 2}, {6, 2}, {6, 5}, {4, 5}})
        rectangle.knots.push_back({p, p, p});
    mask.subpaths.push_back(rectangle);
    const psd::Rect raster{0, 3, 8, 7};
    node.vector = std::make_unique<psd::VectorMaskRaster>(
        mask, raster.left, raster.top, int32_t(raster.width()), int32_t(raster.height()));
    node.vectorTop = node.vectorNext = raster.top;
    node.vectorLeft = raster.left;
    node.vectorRow.resize(size_t(raster.width()));
    node.vectorDensity = psd::densityTable(density);
}

TEST(Coverage, ANodeWithNothingToSayLetsAllThrough) {
    psd::RenderNode node;
    psd::Coverage coverage(kArea);
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(row(coverage, node, y), std::vector<float>(8, 1.0f)) << "row " << y;
}

TEST(Coverage, AClipRectangleHidesWhatLiesBeyondIt) {
    psd::RenderNode node;
    node.clip = psd::Rect{3, 2, 6, 5};  // columns [2, 5), rows [3, 6)
    psd::Coverage coverage(kArea);
    const std::vector<float> none(8, 0.0f);
    const std::vector<float> within = {0, 1, 1, 1, 0, 0, 0, 0};  // columns 1 to 8
    EXPECT_EQ(row(coverage, node, 2), none);
    EXPECT_EQ(row(coverage, node, 3), within);
    EXPECT_EQ(row(coverage, node, 5), within);
    EXPECT_EQ(row(coverage, node, 6), none);
}

TEST(Coverage, AVectorMaskHidesBeyondItsShapeAndItsRows) {
    psd::RenderNode node;
    giveVectorMask(node, 255);
    psd::Coverage coverage(kArea);
    const std::vector<float> none(8, 0.0f);
    const std::vector<float> shape = {0, 0, 0, 1, 1, 0, 0, 0};
    EXPECT_EQ(row(coverage, node, 1), none);
    EXPECT_EQ(row(coverage, node, 2), shape);
    EXPECT_EQ(row(coverage, node, 4), shape);
    EXPECT_EQ(row(coverage, node, 5), none);
    EXPECT_EQ(row(coverage, node, 8), none);  // below the rows drawn
}

TEST(Coverage, AVectorMasksDensityShowsThroughWithinWhatItCovers) {
    psd::RenderNode node;
    giveVectorMask(node, 128);  // what it hides shows through by 127
    psd::Coverage coverage(kArea);
    const float part = 127.0f / 255.0f;
    // The columns the mask is drawn over (3 to 6); what lies beyond them is
    // never asked of a mask drawn over the canvas.
    const std::vector<float> expected = {part, 1, 1, part};
    const std::vector<float> got = row(coverage, node, 3);
    for (size_t x = 0; x < expected.size(); ++x)
        EXPECT_NEAR(got[x + 2], expected[x], 1e-6) << "column " << x + 3;
}

TEST(Coverage, AClipRectangleAndAVectorMaskTogether) {
    psd::RenderNode node;
    giveVectorMask(node, 255);
    node.clip = psd::Rect{0, 5, 10, 9};  // columns [5, 9)
    psd::Coverage coverage(kArea);
    EXPECT_EQ(row(coverage, node, 3), (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0}));
}

}  // namespace
