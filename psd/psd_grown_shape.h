// A layer's shape grown as the editor grows it for a stroke outside it, a
// row at a time as the bands reach it. Internal to the engine.
#pragma once

#include "psd/psd_records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace psd {

// Each pixel of the shape with coverage a > 0 reaches a pixel d away (from
// centre to centre) with clamp(size + a - d, 0, 1); the grown coverage is the
// most any pixel gives. The shape's rows, within `shape`, come from
// `shapeRow` (8-bit coverage over its columns), each asked for once and in
// order.
class GrownShape {
public:
    using ShapeRow = std::function<const uint8_t*(int64_t docY)>;
    GrownShape(double size, const Rect& shape, ShapeRow shapeRow);

    // `shape` grown by the reach of a stroke of `size`: what rect() will be.
    static Rect reachOf(double size, const Rect& shape);

    // `shape` grown by the reach: outside it nothing is covered.
    const Rect& rect() const { return rect_; }
    // The coverage of row docY (within rect()) over rect()'s columns, in
    // [0, 1]. Rows are asked for top to bottom; the same one again is allowed.
    const float* row(int64_t docY);

private:
    struct Offset {
        int dx, dy;
        float distance;
    };
    void readShapeRowsTo(int64_t docY);
    float coverageAt(int64_t docX, int64_t docY) const;

    float size_;
    Rect shape_, rect_;
    ShapeRow shapeRow_;
    int reach_;
    std::vector<Offset> offsets_;  // nearest first
    std::vector<float> ring_;      // the shape's rows around the one asked for
    // Per ring row, how many covered pixels lie left of each column: a pixel
    // with none within reach is passed over at once.
    std::vector<uint32_t> covered_;
    int64_t next_;  // the next shape row to read
    std::vector<float> grown_;
    int64_t last_;  // the row in grown_
};

}  // namespace psd
