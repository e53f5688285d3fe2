// The coverage of clip rectangles, masks and vector masks, row by row.
#include "psd/render/coverage.h"

#include "psd/render/sample_unit.h"

#include <algorithm>

namespace psd {

// The row lives in the node, either in its feather or in vectorRow, and a later call may overwrite
// it. Without a feather the reader only moves forward, so a row already passed cannot be had
// again, though the latest one can be asked for twice.
const uint8_t* vectorRowAt(RenderNode& node, int32_t docY) {
    if (!node.vector)
        return nullptr;
    if (node.vectorFeather) {
        const Rect& grown = node.vectorFeather->rect();
        if (docY >= grown.top && docY < grown.bottom)
            return node.vectorFeather->row(docY);
        std::fill(node.vectorRow.begin(), node.vectorRow.end(), uint8_t(0));
        return node.vectorRow.data();
    }
    // The next row plus the rows left gives the same bottom edge however far reading has gone: row
    // 10 with 5 left and row 11 with 4 left both end at 15.
    const int32_t bottom = node.vectorNext + node.vector->rowsLeft();
    if (docY < node.vectorTop || docY >= bottom) {
        std::fill(node.vectorRow.begin(), node.vectorRow.end(), uint8_t(0));
        return node.vectorRow.data();
    }
    // Rows skipped by the caller are still read, to bring the reader to docY. Repeating a row does
    // not enter the loop, so the density table is applied to it just once.
    while (node.vectorNext <= docY) {
        node.vector->read(1, node.vectorRow.data(), node.vectorRow.size());
        ++node.vectorNext;
        for (uint8_t& v : node.vectorRow)
            v = node.vectorDensity[v];
    }
    return node.vectorRow.data();
}

const float* Coverage::at(RenderNode& node, int32_t docY) {
    // Starts whole on each call, because the steps below only lower the coverage.
    coverage_.assign(size_t(area_.width()), 1.0f);
    if (node.clip)
        clipTo(*node.clip, docY);
    for (MaskReader* mask : {node.mask.get(), node.realMask.get()})
        if (mask)
            maskBy(*mask, docY);
    vectorMaskBy(node, docY);
    return coverage_.data();
}

void Coverage::clipTo(const Rect& clip, int32_t docY) {
    if (docY < clip.top || docY >= clip.bottom) {
        std::fill(coverage_.begin(), coverage_.end(), 0.0f);
        return;
    }
    for (size_t x = 0; x < coverage_.size(); ++x) {
        // Widened to 64 bits so that adding to the area's left edge cannot overflow.
        const int64_t column = int64_t(area_.left) + int64_t(x);
        if (column < clip.left || column >= clip.right)
            coverage_[x] = 0.0f;
    }
}

void Coverage::maskBy(MaskReader& mask, int32_t docY) {
    maskRow_.resize(coverage_.size());
    mask.values(docY, area_.left, area_.width(), maskRow_.data());
    for (size_t x = 0; x < coverage_.size(); ++x)
        coverage_[x] *= unit(maskRow_[x]);
}

// The vector mask covers the node's columns from node.vectorLeft; beyond
// them it hides everything.
void Coverage::vectorMaskBy(RenderNode& node, int32_t docY) {
    const uint8_t* vector = vectorRowAt(node, docY);
    if (!vector)
        return;
    // The area and the mask may start at different columns: with the area at 10 and vectorLeft at
    // 14, the first four pixels fall outside and go to zero.
    for (size_t x = 0; x < coverage_.size(); ++x) {
        const int64_t column = int64_t(area_.left) + int64_t(x) - node.vectorLeft;
        const bool inside = column >= 0 && column < int64_t(node.vectorRow.size());
        coverage_[x] *= inside ? unit(vector[column]) : 0.0f;
    }
}

}  // namespace psd
