/*
 * Reads a vector mask's path records and turns the outline into rows of 8-bit coverage.
 * parseVectorMask gives subpaths of Bézier knots in document pixels; the VectorMaskRaster
 * constructor flattens them into straight edges, grouped by shape and sorted by their top. Each
 * row then sums the signed area of the edges crossing it, turns the running winding into coverage
 * and combines the shapes in order. Rows can only be read downwards, once each, because the edge
 * lists move forward with them. outlineExtent measures the same curves without rasterising them.
 */
#include "psd/render/vector_mask.h"

#include "psd/big_endian.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace psd {
namespace {

// A 2-byte selector and 24 bytes of content, whatever the kind of record.
constexpr uint64_t kRecordSize = 26;
constexpr double kFixedOne = 16777216.0;  // 8.24

enum Selector : uint16_t {
    kClosedLength = 0,
    kClosedKnotLinked = 1,
    kClosedKnotUnlinked = 2,
    kOpenLength = 3,
    kOpenKnotLinked = 4,
    kOpenKnotUnlinked = 5,
    kPathFillRule = 6,
    kClipboard = 7,
    kInitialFillRule = 8,
};

bool isKnot(uint16_t selector) {
    return selector == kClosedKnotLinked || selector == kClosedKnotUnlinked ||
           selector == kOpenKnotLinked || selector == kOpenKnotUnlinked;
}

// The document's size in pixels, which stored fractions are multiplied by, and a shift in pixels
// added afterwards.
struct Scale {
    double width, height;
    PathPoint shift;
};

// Coordinates are stored as fractions of the document, y before x. A stored 8388608 is 0.5, which
// in a document 1000 pixels wide gives x = 500 before the shift.
PathPoint readPoint(ByteReader& in, Scale scale) {
    double y = in.i32() / kFixedOne * scale.height + scale.shift.y;
    double x = in.i32() / kFixedOne * scale.width + scale.shift.x;
    return {x, y};
}

// Takes one whole record, selector included: 2 bytes and three points of 8 bytes each. The points
// are stored in the order read here.
PathKnot readKnot(ByteReader& in, Scale scale) {
    uint16_t selector = in.u16();
    if (!isKnot(selector))
        in.fail("record " + std::to_string(selector) + " where a knot belongs");
    PathKnot knot;
    knot.linked = selector == kClosedKnotLinked || selector == kOpenKnotLinked;
    knot.preceding = readPoint(in, scale);
    knot.anchor = readPoint(in, scale);
    knot.leaving = readPoint(in, scale);
    return knot;
}

// Writers before shape operations leave zeros after the knot count, where an exclusion
// is stored with a 1 or 2 after it; those subpaths combine, and so do operations unknown.
Subpath readSubpath(ByteReader& in, uint16_t selector, Scale scale) {
    Subpath subpath;
    subpath.closed = selector == kClosedLength;
    uint16_t count = in.u16();
    int16_t operation = in.i16();
    uint16_t operationWriter = in.u16();
    in.skip(18);
    // Checked before the reserve and the loop, so a false knot count fails at once with a clear
    // message.
    if (count * kRecordSize > in.remaining())
        in.fail("subpath of " + std::to_string(count) + " knots runs past the block");
    // A subpath marked -1 adds its outline to the shape before it, so the two share one winding
    // count and one operation.
    subpath.sameShapeAsPrevious = operation == -1;
    // Zero is ambiguous, so it is taken as an operation only when the field after it is not zero.
    // Values above zero stand by themselves, and those above 3 leave the subpath's default.
    bool stored = operation > 0 || operationWriter != 0;
    if (stored && operation >= 0 && operation <= 3)
        subpath.operation = PathOperation(operation);
    subpath.knots.reserve(count);
    for (uint16_t i = 0; i < count; ++i)
        subpath.knots.push_back(readKnot(in, scale));
    return subpath;
}

}  // namespace

VectorMask parseVectorMask(const uint8_t* data, size_t size, uint32_t documentWidth,
                           uint32_t documentHeight, PathPoint shift) {
    ByteReader in(data, size, "vector mask");
    uint32_t version = in.u32();
    if (version != 3)
        in.fail("unsupported version " + std::to_string(version));
    uint32_t flags = in.u32();
    VectorMask mask;
    // Each flag is one bit: a value of 5 means inverted and disabled, but still linked.
    mask.invert = flags & 1;
    mask.notLinked = flags & 2;
    mask.disabled = flags & 4;

    Scale scale{double(documentWidth), double(documentHeight), shift};
    // Shorter leftovers are padding.
    while (in.remaining() >= kRecordSize) {
        // Every case has to use up the 24 bytes after the selector, or the next selector would be
        // read from the middle of a record. readSubpath also takes the knot records that follow
        // its own.
        uint16_t selector = in.u16();
        switch (selector) {
        case kClosedLength:
        case kOpenLength:
            mask.subpaths.push_back(readSubpath(in, selector, scale));
            break;
        case kInitialFillRule:
            mask.startsFilled = in.u16() == 1;
            in.skip(22);
            break;
        // These records are stepped over, so the mask keeps its default fill rule.
        case kPathFillRule:
        case kClipboard:
            in.skip(24);
            break;
        default:
            in.fail(isKnot(selector) ? std::string("knot record outside a subpath")
                                     : "unknown path record " + std::to_string(selector));
        }
    }
    return mask;
}

namespace {

// Curves are flattened to within this many pixels of their true course.
constexpr double kFlatness = 0.05;
// Enough for a curve across the largest document to stay within a pixel.
constexpr int kMaxSegmentsPerCurve = 1024;
// A hostile block of many huge curves gets coarser curves, not more memory.
constexpr uint64_t kMaxEdges = uint64_t(1) << 21;

// A cubic Bézier from p0 to p3, with p1 and p2 as its handles. The segment count is a placeholder
// until setSegments runs, which must happen before flatten.
struct Curve {
    PathPoint p0, p1, p2, p3;
    int segments = 1;
};

struct Bounds {
    double left, top, right, bottom;
};

// A Bézier curve stays within the hull of its control points, so this box is sure to hold it,
// though it may be larger than the curve.
Bounds controlBounds(const Curve& c) {
    auto [left, right] = std::minmax({c.p0.x, c.p1.x, c.p2.x, c.p3.x});
    auto [top, bottom] = std::minmax({c.p0.y, c.p1.y, c.p2.y, c.p3.y});
    return {left, top, right, bottom};
}

// Segments that keep the polyline within kFlatness of the curve: the gap is at most
// 3/4 of the larger second difference of the control points over segments squared.
int segmentsFor(const Curve& c, double width, double height) {
    Bounds b = controlBounds(c);
    // Outside the rectangle to the left, a curve adds only its rise to each row it
    // crosses, which its chord adds as well.
    if (b.bottom <= 0 || b.top >= height || b.left >= width || b.right <= 0)
        return 1;
    double ddx =
        std::max(std::abs(c.p0.x - 2 * c.p1.x + c.p2.x), std::abs(c.p1.x - 2 * c.p2.x + c.p3.x));
    double ddy =
        std::max(std::abs(c.p0.y - 2 * c.p1.y + c.p2.y), std::abs(c.p1.y - 2 * c.p2.y + c.p3.y));
    // A second difference of 20 pixels gives the square root of 0.75 * 20 / 0.05 = 300, about
    // 17.3, so 18 segments. Evenly spaced control points on a line give 0, which is raised to 1.
    double n = std::ceil(std::sqrt(0.75 * std::hypot(ddx, ddy) / kFlatness));
    return int(std::clamp(n, 1.0, double(kMaxSegmentsPerCurve)));
}

PathPoint at(const Curve& c, double t) {
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * c.p0.x + b * c.p1.x + d * c.p2.x + e * c.p3.x,
            a * c.p0.y + b * c.p1.y + d * c.p2.y + e * c.p3.y};
}

void addLine(PathPoint a, PathPoint b, double width, double height,
             std::vector<RasterEdge>& edges) {
    // A level line has no rise and so adds no winding.
    if (a.y == b.y)
        return;
    // Lines above, below or to the right of the rectangle change no pixel in it. Lines to the left
    // must be kept, since they set the winding of the pixels to their right.
    if (std::max(a.y, b.y) <= 0 || std::min(a.y, b.y) >= height || std::min(a.x, b.x) >= width)
        return;
    // Edges are stored top first, with the direction they were drawn in kept as the sign. Opposite
    // sides of an outline then cancel beyond it.
    if (a.y < b.y)
        edges.push_back({a.x, a.y, b.x, b.y, 1});
    else
        edges.push_back({b.x, b.y, a.x, a.y, -1});
}

void flatten(const Curve& c, double width, double height, std::vector<RasterEdge>& edges) {
    PathPoint previous = c.p0;
    for (int i = 1; i <= c.segments; ++i) {
        // The last point is p3 itself, where the next curve of the outline starts, so no gap opens
        // between them.
        PathPoint next = i == c.segments ? c.p3 : at(c, double(i) / c.segments);
        addLine(previous, next, width, height, edges);
        previous = next;
    }
}

PathPoint shifted(PathPoint p, double left, double top) { return {p.x - left, p.y - top}; }

// The curves of a subpath, in rectangle coordinates. An open one encloses
// what it would with a straight line from its last anchor back to its first,
// as the editor fills it.
void appendCurves(const Subpath& subpath, double left, double top, std::vector<Curve>& curves) {
    const std::vector<PathKnot>& knots = subpath.knots;
    if (knots.size() < 2)
        return;  // nothing to enclose
    // One curve for each knot, the last leading back to the first: four knots give four curves.
    for (size_t i = 0; i < knots.size(); ++i) {
        const PathKnot& from = knots[i];
        const PathKnot& to = knots[(i + 1) % knots.size()];
        const bool closing = i + 1 == knots.size();
        // With both handles on their anchors, the closing curve of an open subpath is a straight
        // line.
        const PathPoint leaving = closing && !subpath.closed ? from.anchor : from.leaving;
        const PathPoint preceding = closing && !subpath.closed ? to.anchor : to.preceding;
        curves.push_back({shifted(from.anchor, left, top), shifted(leaving, left, top),
                          shifted(preceding, left, top), shifted(to.anchor, left, top)});
    }
}

// Points sampled along a curve for its extent: close enough for the box a
// gradient aligns with.
constexpr int kExtentSamples = 64;

}  // namespace

// Gives the box in document pixels, or a default extent when no subpath has two knots. Sampling
// can start at i = 1 because each curve's first point is the end of another curve in the same
// subpath.
PathExtent outlineExtent(const VectorMask& mask) {
    std::vector<Curve> curves;
    for (const Subpath& subpath : mask.subpaths)
        appendCurves(subpath, 0, 0, curves);
    if (curves.empty())
        return {};
    PathExtent extent{curves[0].p0.x, curves[0].p0.y, curves[0].p0.x, curves[0].p0.y};
    for (const Curve& c : curves) {
        for (int i = 1; i <= kExtentSamples; ++i) {
            const PathPoint p = at(c, double(i) / kExtentSamples);
            extent.left = std::min(extent.left, p.x);
            extent.right = std::max(extent.right, p.x);
            extent.top = std::min(extent.top, p.y);
            extent.bottom = std::max(extent.bottom, p.y);
        }
    }
    return extent;
}

namespace {

// Every curve first gets the count it needs. If the sum exceeds the budget, all are cut by the
// same share: twice the budget turns 1024 segments into 512. Each keeps at least one, so the
// outline stays whole even if the total then ends somewhat over the budget.
void setSegments(std::vector<Curve>& curves, double width, double height, uint64_t budget) {
    uint64_t total = 0;
    for (Curve& c : curves) {
        c.segments = segmentsFor(c, width, height);
        total += uint64_t(c.segments);
    }
    if (total <= budget)
        return;
    double share = double(budget) / double(total);
    for (Curve& c : curves)
        c.segments = std::max(1, int(c.segments * share));
}

// The sign only tells direction, so it is dropped. A winding of 1.5 gives full coverage under the
// non-zero rule but 0.5 under the even-odd one, where 2 counts as outside again.
double fillCoverage(double winding, FillRule rule) {
    double w = std::abs(winding);
    if (rule == FillRule::NonZero)
        return std::min(1.0, w);
    w = std::fmod(w, 2.0);
    return w > 1 ? 2 - w : w;
}

// Spreads the signed area of a line within one row over the cells it crosses;
// 0 <= x0 <= x1 <= width. A running sum of the cells gives each pixel's winding.
void addCells(double x0, double x1, double d, double* cells) {
    double x0floor = std::floor(x0);
    auto x0i = int64_t(x0floor);
    double x1ceil = std::ceil(x1);
    auto x1i = int64_t(x1ceil);
    // The line stays within one pixel. An upright one at x = 2.25 with d = 1 puts 0.75 in cell 2
    // and 0.25 in cell 3, so pixel 2 is covered by three quarters and those after it fully.
    if (x1i <= x0i + 1) {
        double middle = 0.5 * (x0 + x1) - x0floor;
        cells[x0i] += d - d * middle;
        cells[x0i + 1] += d * middle;
        return;
    }
    // A line over several pixels: a0 and am are the shares of its first and last cells, and the
    // cells together add up to d. From x = 0 to 3 with d = 1 the cells get 1/6, 1/3, 1/3 and 1/6,
    // so the running sum covers the pixels by 1/6, 1/2 and 5/6.
    double s = 1 / (x1 - x0);
    double x0f = x0 - x0floor;
    double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
    double x1f = x1 - x1ceil + 1;
    double am = 0.5 * s * x1f * x1f;
    cells[x0i] += d * a0;
    if (x1i == x0i + 2) {
        cells[x0i + 1] += d * (1 - a0 - am);
    } else {
        double a1 = s * (1.5 - x0f);
        cells[x0i + 1] += d * (a1 - a0);
        for (int64_t xi = x0i + 2; xi < x1i - 1; ++xi)
            cells[xi] += d * s;
        double a2 = a1 + double(x1i - x0i - 3) * s;
        cells[x1i - 1] += d * (1 - a2 - am);
    }
    cells[x1i] += d * am;
}

// A row's line left of the rectangle adds its whole rise to every pixel;
// right of it, nothing.
void addClipped(double xa, double xb, double d, double width, double* cells) {
    double lo = std::min(xa, xb), hi = std::max(xa, xb);
    // An upright line would divide by zero below. Left of the rectangle it is moved to x = 0,
    // where its rise reaches every pixel.
    if (hi - lo < 1e-12) {
        if (lo < width)
            addCells(std::max(lo, 0.0), std::max(lo, 0.0), d, cells);
        return;
    }
    // The rise is split by how far the line runs in each part. From x = -2 to 2 with d = 1, half
    // goes whole into the first cell and half is spread from 0 to 2. What lies past the width is
    // dropped.
    double perX = d / (hi - lo);
    if (lo < 0)
        cells[0] += perX * (std::min(hi, 0.0) - lo);
    double from = std::max(lo, 0.0), to = std::min(hi, width);
    if (from < to)
        addCells(from, to, perX * (to - from), cells);
}

void addEdgeInRow(const RasterEdge& e, double row, double width, double* cells) {
    double ya = std::max(e.y0, row), yb = std::min(e.y1, row + 1);
    if (yb <= ya)
        return;
    // Cannot divide by zero, as addLine keeps no level edges.
    double slope = (e.x1 - e.x0) / (e.y1 - e.y0);
    double xa = e.x0 + (ya - e.y0) * slope, xb = e.x0 + (yb - e.y0) * slope;
    addClipped(xa, xb, (yb - ya) * e.winding, width, cells);
}

// Walks the row once, summing cells into the winding at each pixel; op is given what the earlier
// shapes left there and this shape's coverage.
template <typename Op>
void combineInto(const double* cells, double* combined, int32_t width, FillRule rule, Op op) {
    double winding = 0;
    for (int32_t x = 0; x < width; ++x) {
        winding += cells[x];
        combined[x] = op(combined[x], fillCoverage(winding, rule));
    }
}

}  // namespace

VectorMaskRaster::VectorMaskRaster(const VectorMask& mask, int32_t left, int32_t top, int32_t width,
                                   int32_t height)
    : startsFilled_(mask.startsFilled),
      invert_(mask.invert),
      fillRule_(mask.fillRule),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)) {
    std::vector<Curve> curves;
    std::vector<size_t> shapeOfCurve;
    for (const Subpath& subpath : mask.subpaths) {
        // The first subpath opens a shape even if it claims to continue one. A shape takes its
        // operation from the subpath that opens it.
        if (!subpath.sameShapeAsPrevious || shapes_.empty())
            shapes_.push_back(Shape{subpath.operation, {}, 0, {}});
        appendCurves(subpath, left, top, curves);
        // Labels the curves just added with the current shape's index, keeping one entry per
        // curve. All curves are gathered before flattening so that they share a single edge
        // budget.
        shapeOfCurve.resize(curves.size(), shapes_.size() - 1);
    }
    setSegments(curves, width_, height_, kMaxEdges);
    for (size_t i = 0; i < curves.size(); ++i)
        flatten(curves[i], width_, height_, shapes_[shapeOfCurve[i]].edges);
    // coverShape takes edges from the front until one starts below the row, which only works in
    // this order.
    for (Shape& shape : shapes_)
        std::sort(shape.edges.begin(), shape.edges.end(),
                  [](const RasterEdge& a, const RasterEdge& b) { return a.y0 < b.y0; });
    // A line ending at the right border writes to the cell at index width, and even at width 0
    // addCells touches two cells.
    cells_.assign(size_t(width_) + 2, 0.0);
    combined_.assign(size_t(width_), 0.0);
}

// Leaves the shape's signed areas for this row in cells_. Edges join the active list in the row
// where they start and leave for good once they end above it, so a row skipped backwards or asked
// again would lack edges.
void VectorMaskRaster::coverShape(Shape& shape, int32_t row) {
    double top = row, bottom = double(row) + 1;
    while (shape.nextEdge < shape.edges.size() && shape.edges[shape.nextEdge].y0 < bottom)
        shape.active.push_back(uint32_t(shape.nextEdge++));
    std::fill(cells_.begin(), cells_.end(), 0.0);
    size_t kept = 0;
    for (uint32_t index : shape.active) {
        const RasterEdge& edge = shape.edges[index];
        if (edge.y1 <= top)
            continue;
        // Compacts the list in place; kept never passes the entry being read.
        shape.active[kept++] = index;
        addEdgeInRow(edge, top, width_, cells_.data());
    }
    shape.active.resize(kept);
}

void VectorMaskRaster::combineRow(int32_t row, uint8_t* out) {
    // The stored starting fill counts only for a mask without shapes. Otherwise the row starts
    // empty, and the first shape's operation decides.
    double start = startsFilled_ && shapes_.empty() ? 1.0 : 0.0;
    std::fill(combined_.begin(), combined_.end(), start);
    for (size_t i = 0; i < shapes_.size(); ++i) {
        Shape& shape = shapes_[i];
        coverShape(shape, row);
        double* m = combined_.data();
        // A first shape that takes away works on everything, as the editor shows it.
        bool first = i == 0;
        // On partly covered pixels, 0.5 combined with 0.5 gives 0.75, and excluded gives 0.5. The
        // row starts at 0, so a first shape that subtracts sees 1 instead: a coverage of 0.25
        // leaves 0.75.
        switch (shape.operation) {
        case PathOperation::Exclude:
            combineInto(cells_.data(), m, width_, fillRule_,
                        [](double a, double p) { return a + p - 2 * a * p; });
            break;
        case PathOperation::Combine:
            combineInto(cells_.data(), m, width_, fillRule_,
                        [](double a, double p) { return a + p - a * p; });
            break;
        case PathOperation::Subtract:
            combineInto(cells_.data(), m, width_, fillRule_, [first](double a, double p) {
                return std::max(0.0, (first ? 1 - a : a) - p);
            });
            break;
        case PathOperation::Intersect:
            combineInto(cells_.data(), m, width_, fillRule_,
                        [first](double a, double p) { return (first ? 1 - a : a) * p; });
            break;
        }
    }
    for (int32_t x = 0; x < width_; ++x) {
        double v = std::clamp(combined_[size_t(x)], 0.0, 1.0);
        // Inverted only after all shapes are combined, so it flips the finished mask and not each
        // shape.
        if (invert_)
            v = 1 - v;
        out[x] = uint8_t(std::lround(v * 255));
    }
}

void VectorMaskRaster::read(int count, uint8_t* out, size_t stride) {
    // Checked before any row is written. Calls carry on from the row where the last one stopped,
    // and stride is the distance in bytes between the starts of output rows.
    if (count < 0 || count > rowsLeft())
        throw Error("vector mask: " + std::to_string(count) + " rows asked, " +
                    std::to_string(rowsLeft()) + " left");
    for (int i = 0; i < count; ++i, ++row_)
        combineRow(row_, out + size_t(i) * stride);
}

}  // namespace psd
