// Vector masks and shape layers: the paths of a 'vmsk' or 'vsms' block, and their
// antialiased coverage a band of rows at a time.
//
//   psd::VectorMask mask = psd::parseVectorMask(data, size, doc.width(), doc.height());
//   psd::VectorMaskRaster raster(mask, layer.left, layer.top, width, height);
//   raster.read(rows, band.data(), width);                   // 0..255, top to bottom
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace psd {

struct PathPoint {
    double x = 0, y = 0;  // document pixels
};

// A curve from knot i to knot i+1 runs anchor_i, leaving_i, preceding_{i+1}, anchor_{i+1}.
struct PathKnot {
    PathPoint preceding, anchor, leaving;
    bool linked = false;  // the editor moves both control points together; no effect on the shape
};

// How a shape combines with what the shapes before it made.
enum class PathOperation : uint8_t { Exclude, Combine, Subtract, Intersect };

// How a shape's own outlines, overlapping or nested, make its area.
enum class FillRule : uint8_t { NonZero, EvenOdd };

struct Subpath {
    bool closed = true;  // an open subpath fills as if closed by a straight line
    // Stored operation -1: an outline of the previous subpath's shape, not a shape of its own.
    bool sameShapeAsPrevious = false;
    PathOperation operation = PathOperation::Combine;
    std::vector<PathKnot> knots;
};

struct VectorMask {
    bool invert = false, notLinked = false, disabled = false;  // the block's flags (bit 0, 1, 2)
    bool startsFilled = false;  // initial fill rule record of 1: all pixels when no shape follows
    FillRule fillRule = FillRule::NonZero;  // not stored; the editor's rule for every shape
    std::vector<Subpath> subpaths;          // in stored order
};

// Parses the data of a 'vmsk' or 'vsms' tagged block (without the 8BIM/key/length header).
// Coordinates are stored as 8.24 fixed-point fractions of the document's size (vertical first);
// every point is moved by `shift` pixels (where a layer comp puts the mask).
// Throws psd::Error (psd/errors.h) on damaged data; never reads outside [data, data+size).
VectorMask parseVectorMask(const uint8_t* data, size_t size, uint32_t documentWidth,
                           uint32_t documentHeight, PathPoint shift = {});

// The extent of a mask's outlines in document pixels, every subpath's whatever it
// does to the shape (the box a shape's gradients align with); empty (right <= left)
// when there are none.
struct PathExtent {
    double left = 0, top = 0, right = 0, bottom = 0;
};
PathExtent outlineExtent(const VectorMask& mask);

struct RasterEdge {
    double x0, y0, x1, y1;  // relative to the rectangle, y0 < y1
    int winding;            // +1 downwards as stored, -1 upwards
};

// The mask's coverage, 0..255 (255 inside the shape), antialiased, over a rectangle of the
// document, a band of rows at a time, top to bottom (a compositor asks band after band).
// Holds the flattened outlines and a few rows of the rectangle's width, whatever its height.
// The invert flag is applied; the disabled flag is the caller's to honour.
class VectorMaskRaster {
public:
    VectorMaskRaster(const VectorMask& mask, int32_t left, int32_t top, int32_t width,
                     int32_t height);
    // Writes the next `count` rows, `width` bytes each, one row every `stride` bytes.
    // Throws psd::Error when asked for rows past the rectangle's bottom.
    void read(int count, uint8_t* out, size_t stride);

    int32_t rowsLeft() const { return height_ - row_; }

private:
    struct Shape {
        PathOperation operation = PathOperation::Combine;
        std::vector<RasterEdge> edges;  // by y0
        size_t nextEdge = 0;            // first edge not yet active
        std::vector<uint32_t> active;   // edges crossing the current row
    };

    void coverShape(Shape& shape, int32_t row);
    void combineRow(int32_t row, uint8_t* out);

    std::vector<Shape> shapes_;
    bool startsFilled_ = false;
    bool invert_ = false;
    FillRule fillRule_ = FillRule::NonZero;
    int32_t width_ = 0, height_ = 0, row_ = 0;
    std::vector<double> cells_;     // signed area deltas of one row, width + 2
    std::vector<double> combined_;  // the row so far, 0..1
};

}  // namespace psd
