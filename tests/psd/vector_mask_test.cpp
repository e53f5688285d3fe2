// Vector masks: the block's records, the coverage of small paths whose areas are known,
// and the editor's own rasterization of shape layers in the corpus.
#include "psd/render/vector_mask.h"
#include "psd/big_endian.h"
#include "psd/read/document.h"
#include "tests/support/outside_corpus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// --- Blocks made by hand -------------------------------------------------------------------

constexpr uint32_t kSide = 64;  // a square document: every quarter pixel is exact in 8.24

// Coordinates are pixels of the kSide square, not fractions of the document. The block writer
// converts them, so a test parsing against another size must scale its expected values itself.
struct Point {
    double x, y;
};

// Builds a block in memory by appending big-endian fields: an 8-byte header, then records of
// exactly 26 bytes each. The methods that add records return the writer, so a test can chain them
// and then take the bytes. The order of the calls is the order of the records.
class BlockWriter {
public:
    // The header is a 32-bit version, 3 here, followed by the 32-bit flags. The first record
    // therefore starts at offset 8, which the damage tests below count on.
    explicit BlockWriter(uint32_t flags = 0) {
        u32(3);
        u32(flags);
    }

    // A subpath of straight lines: every control point on its anchor.
    BlockWriter& polygon(const std::vector<Point>& points, int16_t operation = 1,
                         bool closed = true) {
        // Each point becomes a knot whose two control points coincide with its anchor, so the
        // curves between knots degenerate to straight segments.
        std::vector<std::array<Point, 3>> knots;
        for (Point p : points)
            knots.push_back({p, p, p});
        return subpath(knots, operation, closed);
    }

    // Knots as preceding, anchor, leaving.
    BlockWriter& subpath(const std::vector<std::array<Point, 3>>& knots, int16_t operation = 1,
                         bool closed = true) {
        // Selector 0 opens a closed subpath and 3 an open one. The knots that follow must agree
        // with it, which is why their selector below switches between 2 and 5 on the same flag.
        u16(closed ? 0 : 3);
        u16(uint16_t(knots.size()));
        // An operation of -1 is stored as 0xFFFF and marks an outline that belongs to the shape
        // before it.
        u16(uint16_t(operation));
        // This word separates a stored operation from zeros left by an older writer: operation 0
        // followed by 1 reads as Exclude, whereas 0 followed by 0 reads as Combine.
        u16(operation == -1 ? 0 : 1);
        // Four 16-bit fields plus 18 zeros bring the subpath record to 26 bytes.
        zeros(18);
        for (const auto& knot : knots) {
            u16(closed ? 2 : 5);
            for (Point p : knot) {
                // Vertical comes before horizontal in the file, the reverse of Point. Swapping
                // these two lines would mirror the shapes across the diagonal, which symmetric
                // boxes would not reveal.
                fixed(p.y);
                fixed(p.x);
            }
        }
        return *this;
    }

    // Writes a record that is neither a subpath nor a knot: 2 + 2 + 22 bytes keeps the 26-byte
    // step. The second word carries the value of records such as 8, where 1 means that the path
    // starts filled.
    BlockWriter& record(uint16_t selector, uint16_t first = 0) {
        u16(selector);
        u16(first);
        zeros(22);
        return *this;
    }

    BlockWriter& raw(std::initializer_list<uint8_t> values) {
        bytes.insert(bytes.end(), values);
        return *this;
    }

    BlockWriter& zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }

    Bytes bytes;

private:
    void u16(uint16_t v) { raw({uint8_t(v >> 8), uint8_t(v)}); }
    void u32(uint32_t v) {
        u16(uint16_t(v >> 16));
        u16(uint16_t(v));
    }
    // A coordinate is stored as a signed 8.24 fraction of the document's side. For example, 16
    // pixels / 64 * 2^24 = 4194304, and a quarter pixel is 65536. Values must stay below 128
    // sides, or 8192 pixels, to fit in 32 bits.
    void fixed(double pixels) { u32(uint32_t(int32_t(std::lround(pixels / kSide * 16777216.0)))); }
};

// The width and height are what the stored fractions get multiplied by. With the default of kSide
// the parsed knots come back in the same pixels that the block writer was given.
psd::VectorMask parse(const Bytes& block, uint32_t width = kSide, uint32_t height = kSide) {
    return psd::parseVectorMask(block.data(), block.size(), width, height);
}

// Coverage bytes in rows without padding, so a pixel is at y * width + x. Coordinates are relative
// to the rendered rectangle, not to the document, and are not checked against its size.
struct Raster {
    int32_t width = 0, height = 0;
    Bytes pixels;
    uint8_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
    // Total coverage in pixels: 255 counts as one whole pixel, so the result can be compared
    // directly with a geometric area.
    double sum() const {
        double total = 0;
        for (uint8_t v : pixels)
            total += v;
        return total / 255;
    }
};

// Renders the rectangle through successive reads of at most band rows; 0 means one read for the
// full height. The result should not depend on the band, and several tests compare different bands
// to prove it.
Raster render(const psd::VectorMask& mask, int32_t left, int32_t top, int32_t width, int32_t height,
              int band = 0) {
    // The fill value 77 is neither empty nor full, so a pixel the raster fails to write shows up
    // as wrong instead of passing for 0.
    Raster out{width, height, Bytes(size_t(width) * height, 77)};
    psd::VectorMaskRaster raster(mask, left, top, width, height);
    band = band > 0 ? band : height;
    // The last read is shortened to the rows that remain, because asking for more than that
    // throws. With 130 rows and a band of 7 there are 18 full reads and one of 4.
    for (int32_t y = 0; y < height; y += band)
        raster.read(std::min(band, height - y), out.pixels.data() + size_t(y) * width, width);
    return out;
}

Raster render(const psd::VectorMask& mask) { return render(mask, 0, 0, kSide, kSide); }

// Area of the pixel at (x, y) inside the box, 0..1.
double boxOverlap(int x, int y, double left, double top, double right, double bottom) {
    // Clamping each side to zero matters: a pixel beyond the box both ways would otherwise have
    // two negative lengths and a positive product. For the box at 10.25, 5.5, pixel (10, 5) gets
    // 0.75 * 0.5 = 0.375, a coverage of about 96.
    double w = std::max(0.0, std::min(x + 1.0, right) - std::max(double(x), left));
    double h = std::max(0.0, std::min(y + 1.0, bottom) - std::max(double(y), top));
    return w * h;
}

// The corners run clockwise on screen, where y grows downwards. The fill rule test relies on every
// box having this same direction.
std::vector<Point> box(double left, double top, double right, double bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// Takes the points by value, so the caller's outline keeps its order. Reversing them flips the
// winding direction without changing the shape.
std::vector<Point> reversed(std::vector<Point> points) {
    std::reverse(points.begin(), points.end());
    return points;
}

TEST(VectorMaskParse, ReadsFlagsKnotsAndFractionsOfTheDocument) {
    // Flags 0x5 sets bits 0 and 2, expected as invert and disabled, and leaves bit 1 clear,
    // expected as notLinked being false. The clear bit between two set ones catches flags that are
    // read one position off.
    BlockWriter block(0x5);
    // Record 6 has to be stepped over, and record 8 with the value 1 has to set startsFilled. Both
    // stand before the first subpath, outside any run of knots.
    block.record(6).record(8, 1);
    block.subpath({{{{8, 4}, {16, 8}, {24, 12}}}, {{{0, 0}, {32, 16}, {0, 0}}}}, 2);
    block.polygon({{1, 2}, {3, 4}}, 1, false);
    // 200 x 100: x fractions scale by 200/64, y fractions by 100/64.
    psd::VectorMask mask = parse(block.bytes, 200, 100);

    EXPECT_TRUE(mask.invert);
    EXPECT_FALSE(mask.notLinked);
    EXPECT_TRUE(mask.disabled);
    EXPECT_TRUE(mask.startsFilled);
    ASSERT_EQ(mask.subpaths.size(), 2u);
    const psd::Subpath& first = mask.subpaths[0];
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(first.operation, psd::PathOperation::Subtract);
    ASSERT_EQ(first.knots.size(), 2u);
    // The point was written as x = 8 on a side of 64, so it is the fraction 0.125 and becomes 25
    // on a width of 200. All of these fractions are exact in 8.24, which is why the comparison
    // needs no tolerance.
    EXPECT_DOUBLE_EQ(first.knots[0].preceding.x, 8 * 200.0 / 64);
    EXPECT_DOUBLE_EQ(first.knots[0].preceding.y, 4 * 100.0 / 64);
    EXPECT_DOUBLE_EQ(first.knots[0].anchor.x, 16 * 200.0 / 64);
    EXPECT_DOUBLE_EQ(first.knots[0].leaving.y, 12 * 100.0 / 64);
    EXPECT_DOUBLE_EQ(first.knots[1].anchor.x, 32 * 200.0 / 64);
    EXPECT_FALSE(mask.subpaths[1].closed);
}

TEST(VectorMaskParse, SubpathOperationsAsStoredAndFromOlderWriters) {
    BlockWriter block;
    block.polygon(box(0, 0, 1, 1), 0).polygon(box(0, 0, 1, 1), -1).polygon(box(0, 0, 1, 1), 3);
    // An older writer: zeros after the knot count.
    block.raw({0, 0, 0, 1}).zeros(22).raw({0, 2}).zeros(24);
    psd::VectorMask mask = parse(block.bytes);
    // Four subpaths also shows that the parser consumed the right number of knots after each one,
    // as a slip of one record would throw or change the count.
    ASSERT_EQ(mask.subpaths.size(), 4u);
    EXPECT_EQ(mask.subpaths[0].operation, psd::PathOperation::Exclude);
    EXPECT_TRUE(mask.subpaths[1].sameShapeAsPrevious);
    EXPECT_FALSE(mask.subpaths[2].sameShapeAsPrevious);
    EXPECT_EQ(mask.subpaths[2].operation, psd::PathOperation::Intersect);
    // The stored operation is 0, as in the first subpath, but the word after it is 0 too, so the
    // result is Combine and not Exclude.
    EXPECT_EQ(mask.subpaths[3].operation, psd::PathOperation::Combine);
}

TEST(VectorMaskParse, DamagedBlocksThrow) {
    // The offsets used below follow from this block: header at 0 to 7, subpath record at 8 to 33
    // with its knot count at 10 and 11, then four knots from 34 on, 138 bytes in all.
    Bytes valid = BlockWriter().polygon(box(1, 1, 9, 9)).bytes;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // Each case breaks one thing in a fresh copy. Fields are big-endian, so changing the low byte
    // is enough: b[3] is the version, b[9] the first selector, b[11] the knot count raised from 4
    // to 5, and b[35] the selector of the first knot. Cutting 30 bytes leaves two whole knots and
    // part of a third.
    const Case cases[] = {
        {"cut inside the header", [](Bytes& b) { b.resize(6); }},
        {"unknown version", [](Bytes& b) { b[3] = 2; }},
        {"more knots than the block holds", [](Bytes& b) { b[11] = 5; }},
        {"cut inside the knots",
         [](Bytes& b) { b.erase(b.end() - std::min<std::ptrdiff_t>(30, std::ssize(b)), b.end()); }},
        {"unknown record", [](Bytes& b) { b[9] = 9; }},
        {"knot outside a subpath", [](Bytes& b) { b[9] = 1; }},
        {"subpath record where a knot belongs", [](Bytes& b) { b[8 + 26 + 1] = 6; }},
    };
    for (const Case& c : cases) {
        Bytes damaged = valid;
        c.damage(damaged);
        EXPECT_THROW(parse(damaged), psd::Error) << c.name;
    }
    // Fewer than 26 bytes left over is padding, not a record.
    valid.insert(valid.end(), 3, 0);
    EXPECT_EQ(parse(valid).subpaths.size(), 1u);
}

// --- Coverage of known shapes ---------------------------------------------------------------

TEST(VectorMaskRaster, BoxEdgesCoverTheirAreaOfEachPixel) {
    // The four fractions differ, so an error on one edge cannot hide behind another. The corner
    // pixel (30, 20) is covered by 0.75 * 0.125, about 24 of 255, and the tolerance of 0.51 admits
    // little more than rounding to the nearest level.
    const double left = 10.25, top = 5.5, right = 30.75, bottom = 20.125;
    Raster out = render(parse(BlockWriter().polygon(box(left, top, right, bottom)).bytes));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            ASSERT_NEAR(out.at(x, y), 255 * boxOverlap(x, y, left, top, right, bottom), 0.51)
                << x << "," << y;
}

TEST(VectorMaskRaster, TriangleAndCircleCoverTheirArea) {
    Raster triangle = render(parse(BlockWriter().polygon({{4, 4}, {60, 10}, {20, 50}}).bytes));
    // Shoelace area of the triangle.
    double area = 0.5 * std::abs((60 - 4) * (50 - 4) - (20 - 4) * (10 - 4));
    // The area is 0.5 * |56 * 46 - 16 * 6| = 1240 pixels. The tolerance of one pixel leaves room
    // for the rounding of the partly covered pixels along the three edges.
    EXPECT_NEAR(triangle.sum(), area, 1.0);
    EXPECT_EQ(triangle.at(25, 20), 255);
    // The long edge from (60, 10) to (20, 50) is the line x + y = 70, so (50, 40) lies beyond it
    // and (25, 20) before it.
    EXPECT_EQ(triangle.at(50, 40), 0);

    // Four curves of the usual circle construction: within 0.03% of the radius.
    const double cx = 32, cy = 32, r = 20, k = r * 0.5522847498;
    BlockWriter circle;
    // Knots go clockwise from the top, each with its handles along the tangent at a distance k.
    // Leaving one knot and preceding the next must follow that direction, or the curves would loop
    // and the area would be off.
    circle.subpath({{{{cx - k, cy - r}, {cx, cy - r}, {cx + k, cy - r}}},
                    {{{cx + r, cy - k}, {cx + r, cy}, {cx + r, cy + k}}},
                    {{{cx + k, cy + r}, {cx, cy + r}, {cx - k, cy + r}}},
                    {{{cx - r, cy + k}, {cx - r, cy}, {cx - r, cy - k}}}});
    Raster round = render(parse(circle.bytes));
    // The expected area is about 1256.6 pixels, so the allowed error is about 2.5.
    EXPECT_NEAR(round.sum(), std::numbers::pi * r * r, std::numbers::pi * r * r * 0.002);
    EXPECT_EQ(round.at(32, 32), 255);
    EXPECT_EQ(round.at(15, 15), 0);  // outside, near the box corner
}

// Two boxes overlapping in [20,30) x [20,30); pixel-aligned, so coverage is 0 or 255.
TEST(VectorMaskRaster, ShapeOperationsCombineInOrder) {
    // The tests are on pixel indices, hence half-open: a box from 10 to 30 covers pixels 10 to 29
    // entirely and pixel 30 not at all.
    auto inA = [](int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 30; };
    auto inB = [](int x, int y) { return x >= 20 && x < 40 && y >= 20 && y < 40; };
    struct Case {
        const char* name;
        int16_t first, second;
        std::function<bool(bool, bool)> inside;
    };
    // Operations are given as stored: 0 exclude, 1 combine, 2 subtract, 3 intersect. Where the
    // first shape does not combine, the second operation is chosen to expose the starting state.
    // Intersect first must leave A before B is added, while exclude first starts from nothing:
    // from everything, the later intersection would give B outside A.
    const Case cases[] = {
        {"combine", 1, 1, [](bool a, bool b) { return a || b; }},
        {"subtract", 1, 2, [](bool a, bool b) { return a && !b; }},
        {"intersect", 1, 3, [](bool a, bool b) { return a && b; }},
        {"exclude", 1, 0, [](bool a, bool b) { return a != b; }},
        // A first shape that takes away starts from everything.
        {"subtract first", 2, 1, [](bool a, bool b) { return !a || b; }},
        {"intersect first", 3, 1, [](bool a, bool b) { return a || b; }},
        {"exclude first", 0, 3, [](bool a, bool b) { return a && b; }},
    };
    for (const Case& c : cases) {
        BlockWriter block;
        block.polygon(box(10, 10, 30, 30), c.first).polygon(box(20, 20, 40, 40), c.second);
        Raster out = render(parse(block.bytes));
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                ASSERT_EQ(out.at(x, y), c.inside(inA(x, y), inB(x, y)) ? 255 : 0)
                    << c.name << " at " << x << "," << y;
    }
}

TEST(VectorMaskRaster, OutlinesOfOneShapeFillByTheFillRule) {
    struct Case {
        const char* name;
        psd::FillRule rule;
        bool sameDirection;
        bool holeFilled;
    };
    const Case cases[] = {
        {"non-zero, nested the same way", psd::FillRule::NonZero, true, true},
        {"non-zero, nested the other way", psd::FillRule::NonZero, false, false},
        {"even-odd, nested the same way", psd::FillRule::EvenOdd, true, false},
        {"even-odd, nested the other way", psd::FillRule::EvenOdd, false, false},
    };
    for (const Case& c : cases) {
        auto inner = box(20, 20, 40, 40);
        BlockWriter block;
        // The operation -1 joins the inner box to the outer one as a single shape, so the fill
        // rule decides about the hole and no shape operation takes part. In the overlap the
        // winding is 2 with the same direction and 0 with opposite ones; non-zero fills just the
        // first, even-odd neither.
        block.polygon(box(10, 10, 50, 50)).polygon(c.sameDirection ? inner : reversed(inner), -1);
        psd::VectorMask mask = parse(block.bytes);
        // The rule is set on the parsed mask, since the block writer stores none. It must be set
        // before rendering.
        mask.fillRule = c.rule;
        Raster out = render(mask);
        EXPECT_EQ(out.at(15, 15), 255) << c.name;
        EXPECT_EQ(out.at(30, 30), c.holeFilled ? 255 : 0) << c.name;
        EXPECT_EQ(out.at(55, 55), 0) << c.name;
    }
}

TEST(VectorMaskRaster, FlagsOpenSubpathsAndAnEmptyPath) {
    Bytes square = BlockWriter().polygon(box(10, 10, 20, 20)).bytes;
    Raster plain = render(parse(square));

    // The flag value 1 inverts. Comparing with 255 minus the plain result, with no tolerance,
    // demands that inversion happens on the final coverage and covers the pixels outside the shape
    // as well.
    Raster inverted = render(parse(BlockWriter(1).polygon(box(10, 10, 20, 20)).bytes));
    for (size_t i = 0; i < plain.pixels.size(); ++i)
        ASSERT_EQ(inverted.pixels[i], 255 - plain.pixels[i]);

    // An open subpath encloses what its closing line would.
    Raster open = render(parse(BlockWriter().polygon(box(10, 10, 20, 20), 1, false).bytes));
    EXPECT_TRUE(open.pixels == plain.pixels);

    // Without any subpath the initial fill record decides alone: 64 * 64 = 4096 full pixels with
    // 1, none with 0.
    EXPECT_EQ(render(parse(BlockWriter().record(8, 1).bytes)).sum(), kSide * kSide);
    EXPECT_EQ(render(parse(BlockWriter().record(8, 0).bytes)).sum(), 0);
    // With a shape, the initial fill rule does not reveal everything.
    Raster filledThenShape =
        render(parse(BlockWriter().record(8, 1).polygon(box(10, 10, 20, 20)).bytes));
    EXPECT_EQ(filledThenShape.pixels, plain.pixels);
}

// Any band size and any rectangle give the same pixels, including rectangles that cut
// the shape on every side.
TEST(VectorMaskRaster, BandsAndRectanglesAgreeWithTheWholeDocument) {
    BlockWriter block;
    // The outline leaves the 64-pixel document on the left, right and bottom, and its slanted
    // edges give partial coverage that shifts if a band starts with the wrong state. The second
    // shape excludes, so the overlap depends on both.
    block.polygon({{-20, 3.3}, {70, 10.7}, {44.2, 80}, {12.5, 30}});
    block.polygon(box(5.5, 40.25, 25.75, 90), 0);
    psd::VectorMask mask = parse(block.bytes);
    // The rectangle runs from -30 to 100 both ways and so contains both shapes completely. It
    // serves as the reference for the bands and the smaller windows.
    Raster whole = render(mask, -30, -30, 130, 130);
    // One row at a time, a size that does not divide 130, and one that leaves a last band of just
    // 2 rows. Bands must match the single read exactly, unlike the windows below.
    for (int band : {1, 7, 64}) {
        Raster banded = render(mask, -30, -30, 130, 130, band);
        EXPECT_EQ(banded.pixels, whole.pixels) << "band " << band;
    }
    struct Window {
        int32_t left, top, width, height;
    };
    // The second window starts inside the first shape, so edges to its left still have to count.
    // The third begins above the document and extends past its right side.
    for (Window w : {Window{0, 0, 64, 64}, Window{13, 21, 9, 30}, Window{40, -5, 50, 17}}) {
        Raster cut = render(mask, w.left, w.top, w.width, w.height, 5);
        for (int32_t y = 0; y < w.height; ++y)
            for (int32_t x = 0; x < w.width; ++x)
                // Sums in another order may round a half the other way.
                ASSERT_NEAR(cut.at(x, y), whole.at(x + w.left + 30, y + w.top + 30), 1)
                    << w.left << "," << w.top << " at " << x << "," << y;
    }
}

TEST(VectorMaskRaster, ReadingPastTheBottomThrows) {
    // The mask is a temporary that ends with this declaration, so the reads that follow rely on
    // the raster not referring back to it.
    psd::VectorMaskRaster raster(parse(BlockWriter().polygon(box(1, 1, 5, 5)).bytes), 0, 0, 8, 8);
    Bytes rows(8 * 8);
    raster.read(6, rows.data(), 8);
    // Two of the 8 rows remain, so asking for 3 must throw. The refused read must not use up rows:
    // the next one still gets its 2 and brings rowsLeft to 0.
    EXPECT_THROW(raster.read(3, rows.data(), 8), psd::Error);
    raster.read(2, rows.data(), 8);
    EXPECT_EQ(raster.rowsLeft(), 0);
}

// A document as tall as a PSB allows: the raster holds rows, not the rectangle.
TEST(VectorMaskRaster, TallRectanglesHoldOnlyABand) {
    const uint32_t side = 300000;
    BlockWriter block;
    block.polygon({{0, 0}, {64, 0}, {0, 64}});  // half of the document, corner to corner
    // The same 64-unit outline is scaled by 300000 / 64, so the corners land on those of the large
    // document without needing larger stored values.
    psd::VectorMask mask = parse(block.bytes, side, side);
    // A buffer for the whole rectangle would be 16 * (2^31 - 1) bytes, about 32 GiB. Construction
    // and a small read must work without it.
    psd::VectorMaskRaster raster(mask, 0, 0, 16, INT32_MAX);
    Bytes rows(16 * 4);
    raster.read(4, rows.data(), 16);
    EXPECT_EQ(rows[0], 255);
    // The last pixel of the four rows read is still far inside the triangle, whose slanted edge
    // runs from (300000, 0) to (0, 300000).
    EXPECT_EQ(rows[3 * 16 + 15], 255);
}

// Huge curves in a hostile block cost bounded edges and time.
TEST(VectorMaskRaster, HostileCurvesStayBounded) {
    std::vector<std::array<Point, 3>> knots;
    for (int i = 0; i < 3000; ++i) {
        // 8000 pixels is 125 document sides, close to the limit of 128 that the 8.24 format can
        // hold. The sign alternates so that both handles of a curve point to the same far corner:
        // each curve swings out there and returns to an anchor near the centre.
        double far = (i % 2 ? 1 : -1) * 8000.0;
        knots.push_back({{{far, -far}, {32.0 + i % 7, 32.0 - i % 5}, {-far, far}}});
    }
    BlockWriter block;
    block.subpath(knots);
    Raster banded = render(parse(block.bytes), 0, 0, 64, 64, 3);
    Raster whole = render(parse(block.bytes), 0, 0, 64, 64);
    // Besides finishing at all, the result must be the same in bands of 3 as in one read, so
    // whatever bounds the work may not depend on where a band starts.
    EXPECT_EQ(banded.pixels, whole.pixels);
}

// --- The editor's own rasterization -------------------------------------------------------

const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");

// A file that cannot be opened gives an empty vector, the same as an empty file. The caller has to
// check for it, as the corpus test does.
Bytes readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// Keys whose block length takes 8 bytes instead of 4 in a PSB. The caller combines this with the
// file's version, since a PSD uses 4 bytes for them too. A key missing here would make the walk
// misread the length and lose its place in the record.
bool hasLongLength(const std::string& key) {
    for (const char* k :
         {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2", "FEid",
          "FXid", "PxSD", "lnk3", "lnkE", "pths", "cinf", "extd", "extn", "artd", "FELS"})
        if (key == k)
            return true;
    return false;
}

using Blocks = std::map<std::string, Bytes>;

// Each layer record's tagged blocks, by record index: the engine does not hand them out.
std::vector<Blocks> layerBlocks(const Bytes& file) {
    psd::ByteReader in(file.data(), file.size(), "test walk");
    in.skip(4);
    bool psb = in.u16() == 2;
    in.skip(20);
    in.skip(in.u32());  // colour mode data
    in.skip(in.u32());  // image resources
    psd::ByteReader layerAndMask = in.block(in.length(psb), "layer and mask");
    if (layerAndMask.atEnd())
        return {};
    psd::ByteReader info = layerAndMask.block(layerAndMask.length(psb), "layer info");
    if (info.atEnd())
        return {};
    // The stored count may be negative, which in this format says something about the merged
    // transparency; the number of records is its absolute value.
    int count = std::abs(info.i16());
    std::vector<Blocks> layers(count);
    for (Blocks& blocks : layers) {
        info.skip(16);
        // One entry per channel: a 2-byte id and a length of 4 bytes in a PSD or 8 in a PSB.
        info.skip(info.u16() * (psb ? 10 : 6));
        info.skip(12);
        psd::ByteReader extra = info.block(info.u32(), "layer record");
        psd::ByteReader mask = extra.block(extra.u32(), "mask");
        if (mask.remaining() >= 16) {
            // The rectangle is stored in the order top, left, bottom, right, and the declarators
            // are evaluated from left to right, so their order must stay.
            int32_t top = mask.i32(), left = mask.i32(), bottom = mask.i32(), right = mask.i32();
            // An empty rectangle counts as no mask. The marker's key is longer than the four
            // characters of a tag, so it cannot clash with a real block.
            if (bottom > top && right > left)
                blocks["layer mask"] = {};
        }
        extra.skip(extra.u32());  // blending ranges
        // Skips the rest of the name, which is padded so that length byte and text together fill a
        // multiple of 4. A name of 5 has 7 bytes left, making 8 in all; an empty name has 3 left.
        extra.skip((extra.u8() + 1 + 3) / 4 * 4 - 1);
        // 12 bytes are the least a block needs: signature, key and a 4-byte length. The loop ends
        // at the first thing that does not look like a block.
        while (extra.remaining() >= 12 && (extra.startsWith("8BIM") || extra.startsWith("8B64"))) {
            extra.skip(4);
            std::string key = extra.tag();
            psd::ByteReader data = extra.block(extra.length(psb && hasLongLength(key)), "block");
            // Copies the data, so the result does not depend on the file buffer. If a key occurs
            // twice in a record, the later block replaces the earlier.
            blocks[key] = Bytes(data.current(), data.current() + data.remaining());
        }
    }
    return layers;
}

// Searches for the key directly followed by its type tag and takes the next byte as the value,
// which avoids parsing the whole descriptor. A missing key or a block that ends right after it
// counts as no stroke.
bool strokeEnabled(const Bytes& stroke) {
    static const std::string kKey = "strokeEnabledbool";
    auto found = std::search(stroke.begin(), stroke.end(), kKey.begin(), kKey.end());
    return found != stroke.end() && found + kKey.size() < stroke.end() && found[kKey.size()];
}

// Prefers vmsk when both keys are present. The pointer refers into the map and stays valid as long
// as that entry does; null means that the layer has no vector mask.
const Bytes* vectorMaskBlock(const Blocks& blocks) {
    for (const char* key : {"vmsk", "vsms"})
        if (auto found = blocks.find(key); found != blocks.end())
            return &found->second;
    return nullptr;
}

// Differences are in levels of 0 to 255. The mean shows a broad shift, while p99, the level that
// 99% of the pixels do not exceed, shows edges that are off without being dominated by a few stray
// pixels.
struct Difference {
    double mean = 0;
    int p99 = 0;
    int64_t pixels = 0;
};

// Between the mask's coverage and a layer's stored transparency, over the layer's bounds.
Difference compareWithAlpha(const psd::VectorMask& mask, const psd::LayerNode& layer,
                            const psd::Image& image) {
    // Both buffers have the image's size and start at the layer's corner, so index i is the same
    // pixel in each. The transparency is the fourth byte of the image's pixels.
    Raster coverage = render(mask, layer.left, layer.top, image.width, image.height, 16);
    std::vector<int64_t> histogram(256);
    double total = 0;
    for (size_t i = 0; i < coverage.pixels.size(); ++i) {
        int d = std::abs(int(coverage.pixels[i]) - int(image.pixels[i * 4 + 3]));
        ++histogram[d];
        total += d;
    }
    Difference out;
    out.pixels = int64_t(coverage.pixels.size());
    out.mean = total / double(std::max<int64_t>(out.pixels, 1));
    int64_t below = 0;
    // Adds up the histogram until 99% of the pixels are reached. With 1000 pixels, of which 985
    // differ by 0, 10 by 3 and 5 by 40, the target is 990 and the loop stops at 3. Checking the
    // level first keeps the index within the 256 entries, and with no pixels the result is 0.
    while (out.p99 < 255 && (below += histogram[out.p99]) < out.pixels * 99 / 100)
        ++out.p99;
    return out;
}

// Visits a layer before its children, at any depth, so shape layers inside groups are compared
// too.
void forEachLayer(const std::vector<psd::LayerNode>& layers,
                  const std::function<void(const psd::LayerNode&)>& visit) {
    for (const psd::LayerNode& layer : layers) {
        visit(layer);
        forEachLayer(layer.children, visit);
    }
}

// Every corpus document with a vector mask.
const char* const kShapeDocuments[] = {
    "300dpi.psb",
    "300dpi.psd",
    "32bit.psb",
    "32bit.psd",
    "adjustment-fillers.psd",
    "adjustments/levels_cmyk.psd",
    "advanced-blending.psd",
    "blend-and-clipping.psd",
    "blend-modes/cmyk-blend-modes.psd",
    "blend-modes/color-burn.psd",
    "blend-modes/color-dodge.psd",
    "blend-modes/color.psd",
    "blend-modes/darken.psd",
    "blend-modes/darker-color.psd",
    "blend-modes/difference.psd",
    "blend-modes/dissolve.psd",
    "blend-modes/divide.psd",
    "blend-modes/exclusion.psd",
    "blend-modes/gray-blend-modes.psd",
    "blend-modes/hard-light.psd",
    "blend-modes/hard-mix.psd",
    "blend-modes/hue.psd",
    "blend-modes/lighten.psd",
    "blend-modes/lighter-color.psd",
    "blend-modes/linear-burn.psd",
    "blend-modes/linear-dodge.psd",
    "blend-modes/linear-light.psd",
    "blend-modes/luminosity.psd",
    "blend-modes/multiply.psd",
    "blend-modes/normal.psd",
    "blend-modes/overlay.psd",
    "blend-modes/pass-through.psd",
    "blend-modes/pin-light.psd",
    "blend-modes/rgb-blend-modes.psd",
    "blend-modes/saturation.psd",
    "blend-modes/screen.psd",
    "blend-modes/soft-light.psd",
    "blend-modes/subtract.psd",
    "blend-modes/vivid-light.psd",
    "clipping-mask.psb",
    "clipping-mask.psd",
    "clipping-mask2.psd",
    "clipping-mask3.psd",
    "clipping-mask4.psd",
    "clipping-mask5.psd",
    "descriptors/stroke-color-descriptors-gray.psd",
    "descriptors/stroke-color-descriptors-hsb-with-rgb-mode.psd",
    "descriptors/stroke-color-descriptors-lab.psd",
    "descriptors/stroke-color-descriptors-rgb.psd",
    "effects/double-stroke-effects.psd",
    "effects/shape-fx.psd",
    "effects/shape-fx2.psd",
    "effects/stroke-composite.psd",
    "effects/stroke-effect-transparent-shape.psd",
    "effects/stroke-effects.psd",
    "empty-layer.psb",
    "empty-layer.psd",
    "fill_adjustments.psd",
    "gradient-sizes.psd",
    "gradient-styles.psd",
    "gray1.psb",
    "gray1.psd",
    "group.psb",
    "group.psd",
    "hidden-groups.psb",
    "hidden-groups.psd",
    "hidden-layer.psb",
    "hidden-layer.psd",
    "layer_comps.psb",
    "layer_comps.psd",
    "layer_mask_data.psb",
    "layer_mask_data.psd",
    "layers-minimal/shape-layer.psd",
    "layers/curves-with-vectormask.psd",
    "layers/shape-layer.psd",
    "mask-density-layermask.psd",
    "mask-density-layervectormask.psd",
    "mask-density-vectormask.psd",
    "mask-disabled.psd",
    "mask-vector-density.psd",
    "mask.psb",
    "mask.psd",
    "mask_parameters.psd",
    "masks.psb",
    "masks.psd",
    "masks/2.psd",
    "masks2.psb",
    "masks2.psd",
    "masks3.psd",
    "note.psb",
    "note.psd",
    "passthrough_vector_mask.psd",
    "path-operations/combine-group.psd",
    "path-operations/combine.psd",
    "path-operations/exclude-first.psd",
    "path-operations/exclude-group.psd",
    "path-operations/exclude.psd",
    "path-operations/intersect-all.psd",
    "path-operations/intersect-first.psd",
    "path-operations/intersect-group.psd",
    "path-operations/subtract-all.psd",
    "path-operations/subtract-first.psd",
    "path-operations/subtract-group.psd",
    "path-operations/subtract-second.psd",
    "patterns.psd",
    "pen-text.psb",
    "pen-text.psd",
    "smart-object-slice.psb",
    "smart-object-slice.psd",
    "stroke.psd",
    "transparency/knockout-isolated-groups.psd",
    "transparency/transparency-group.psd",
    "transparentbg.psb",
    "transparentbg.psd",
    "vector-mask-disabled.psd",
    "vector-mask.psb",
    "vector-mask.psd",
    "vector-mask2.psd",
    "vector-mask3.psd",
};

// Where the stored transparency is not the editor's rasterization of today's path, or its
// small curves come out differently, with the figures seen; a regression still fails.
struct KnownDifference {
    const char* layer;  // "file layer"
    // The two figures are upper limits that replace the general ones for this layer, not expected
    // values. A result below them passes.
    double mean;
    int p99;
    const char* why;
};
const KnownDifference kKnownDifferences[] = {
    {"effects/shape-fx2.psd Polygon 1", 5, 105,
     "the stored polygon lies up to half a pixel right of its path"},
    {"effects/shape-fx2.psd Polygon 2", 5, 105,
     "the stored polygon lies up to half a pixel right of its path"},
    {"layer_comps.psd Фигура 3", 1.3, 20, "a 12-pixel ellipse: curves differ by up to 20 levels"},
    {"layer_comps.psd Фигура 4", 0.75, 14, "small ellipse, curves differ by up to 14 levels"},
    {"layer_comps.psd Фигура 4 копия", 0.95, 16, "small ellipse, curves differ"},
    {"layer_comps.psd Фигура 5", 0.45, 11, "small ellipse, curves differ"},
    {"hidden-layer.psd Shape 2", 0.5, 12, "small curved shape, curves differ"},
    {"smart-object-slice.psd Shape 2", 0.45, 10, "small curved shape, curves differ"},
};

// The match is exact, including the folder, the single space and the layer's name, so the same
// layer in the PSB twin of a file is held to the general limits.
const KnownDifference* knownDifference(const std::string& layer) {
    for (const KnownDifference& known : kKnownDifferences)
        if (layer == known.layer)
            return &known;
    return nullptr;
}

// Shape layers of a solid colour without a stroke or a layer mask: their stored
// transparency is the editor's rasterization of the vector mask.
TEST(VectorMaskCorpus, ShapeLayersMatchTheEditorsTransparency) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    int compared = 0;
    double meanSum = 0;
    int worstP99 = 0;
    for (const char* name : kShapeDocuments) {
        QString path = kCorpus + "/" + name;
        Bytes file = readFile(path);
        // A listed document that is missing or unreadable ends the test here instead of silently
        // reducing what is compared.
        ASSERT_FALSE(file.empty()) << name;
        auto doc = psd::Document::openMemory(file.data(), file.size());
        std::vector<Blocks> blocks = layerBlocks(file);
        forEachLayer(doc->layers(), [&](const psd::LayerNode& layer) {
            // Guards the index below, because a node may have no record of its own. Returning from
            // the visitor passes over this layer alone; its children are still visited.
            if (layer.recordIndex < 0 || size_t(layer.recordIndex) >= blocks.size())
                return;
            const Blocks& own = blocks[size_t(layer.recordIndex)];
            const Bytes* block = vectorMaskBlock(own);
            // A layer mask makes the editor keep other pixels.
            if (!block || !(own.count("SoCo") || own.count("vscg")) || own.count("layer mask"))
                return;
            if (own.count("vstk") && strokeEnabled(own.at("vstk")))
                return;
            // Scaling by the document's size puts the knots in document pixels, the same space as
            // the layer's left and top used in the comparison.
            psd::VectorMask mask = psd::parseVectorMask(
                block->data(), block->size(), uint32_t(doc->width()), uint32_t(doc->height()));
            psd::Image image = doc->decodeLayer(layer);
            if (mask.disabled || !image.pixels)
                return;
            Difference d = compareWithAlpha(mask, layer, image);
            std::string id = std::string(name) + " " + layer.name;
            const KnownDifference* known = knownDifference(id);
            // Unlisted layers may differ by 1 level on average and 8 at p99. An entry can also be
            // stricter in one figure: 0.45 for the mean goes with 11 for p99.
            EXPECT_LE(d.mean, known ? known->mean : 1.0) << id;
            EXPECT_LE(d.p99, known ? known->p99 : 8) << id;
            ++compared;
            meanSum += d.mean;
            // Known differences count as 0 here, so the printed worst case shows how near the
            // other layers come to the limit of 8.
            worstP99 = std::max(worstP99, known ? 0 : d.p99);
        });
    }
    std::printf("%d shape layers: mean of means %.3f, worst p99 outside known differences %d\n",
                compared, meanSum / std::max(compared, 1), worstP99);
    // Without a minimum, a broken block walk or too strict a filter would leave nothing to compare
    // and the test would still pass.
    EXPECT_GE(compared, 100);
}

}  // namespace
