// A layer's shape grown as the editor grows it for a stroke outside it, or
// what lies beyond it grown into it for a stroke inside, a row at a time as
// the bands reach it. Internal to the engine.
#pragma once

#include "psd/read/records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace psd {

// Each pixel of the shape with coverage a > 0 reaches a pixel d away (from
// centre to centre) with clamp(size + a - d, 0, 1); the grown coverage is the
// most any pixel gives. Grown inward, the same holds for what lies beyond
// the shape, 1 - a, everything outside `shape` included, over the shape's
// rectangle. The shape's rows, within `shape`, come from `shapeRow` (8-bit
// coverage over its columns), each asked for once and in order.
class GrownShape {
public:
    enum class Direction { Outward, Inward };
    using ShapeRow = std::function<const uint8_t*(int64_t docY)>;
    GrownShape(double size, const Rect& shape, ShapeRow shapeRow,
               Direction direction = Direction::Outward);

    // `shape` grown by the reach of a stroke of `size`: what rect() will be
    // outward.
    static Rect reachOf(double size, const Rect& shape);

    // Outward, `shape` grown by the reach: outside it nothing is covered.
    // Inward, `shape`.
    const Rect& rect() const { return rect_; }
    // The coverage of row docY (within rect()) over rect()'s columns, in
    // [0, 1]. Rows are asked for top to bottom; the same one again is allowed.
    const float* row(int64_t docY);
    // Outward, the shape's own coverage at a pixel of the row last asked for.
    float shapeAt(int64_t docX, int64_t docY) const;

private:
    struct Offset {
        int dx, dy;
        float distance;
    };
    void readShapeRowsTo(int64_t docY);
    float coverageAt(int64_t docX, int64_t docY) const;

    float size_;
    bool inward_;
    Rect shape_, rect_;
    ShapeRow shapeRow_;
    int reach_;
    std::vector<Offset> offsets_;  // nearest first
    std::vector<float> ring_;      // the shape's rows around the one asked for
    // Per ring row, how many pixels that give anything (covered, or inward
    // not fully covered) lie left of each column: a pixel with none within
    // reach is passed over at once.
    std::vector<uint32_t> covered_;
    int64_t next_;  // the next shape row to read
    std::vector<float> grown_;
    int64_t last_;  // the row in grown_
};

}  // namespace psd
