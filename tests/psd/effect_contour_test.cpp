// Shadows' and glows' contours read from their descriptors: damaged or
// hostile curves are refused or clamped, never read past.
#include "psd/big_endian.h"
#include "psd/errors.h"
#include "psd/read/descriptor.h"
#include "psd/render/effects/effect_settings.h"
#include "tests/psd/descriptor_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace db = descriptor_bytes;

struct Point {
    double in, out;
};

// A shadow's descriptor holding only a contour of `points`; `withPlace`
// false leaves the last point's output out.
db::Bytes shadowWithContour(const std::vector<Point>& points, bool withPlace = true) {
    db::Bytes curve;
    curve.header("ShpC", 1).key("Crv ").tag("VlLs").u32(uint32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        const bool whole = withPlace || i + 1 < points.size();
        curve.tag("Objc").header("CrPt", whole ? 2 : 1);
        curve.key("Hrzn").tag("doub").f64(points[i].in);
        if (whole)
            curve.key("Vrtc").tag("doub").f64(points[i].out);
    }
    db::Bytes d;
    d.header("DrSh", 1).key("TrnS").tag("Objc").append(curve);
    return d;
}

std::optional<std::array<uint8_t, 256>> contourFrom(const db::Bytes& bytes) {
    psd::ByteReader in(bytes.data.data(), bytes.data.size(), "test");
    const psd::Descriptor d = psd::readDescriptor(in);
    return psd::contourOf(d, "a drop shadow");
}

std::vector<Point> ramp(size_t count) {
    std::vector<Point> points;
    for (size_t i = 0; i < count; ++i)
        points.push_back(
            {255.0 * double(i) / double(count - 1), 255.0 * double(i) / double(count - 1)});
    return points;
}

TEST(EffectContour, DamagedCurvesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        db::Bytes bytes;
    };
    const Case cases[] = {
        {"one point", shadowWithContour({{0, 0}})},
        {"no points", shadowWithContour({})},
        {"more points than a curve holds", shadowWithContour(ramp(psd::kMaxContourPoints + 1))},
        {"a point not a number", shadowWithContour({{0, 0}, {nan, 10}, {255, 255}})},
        {"a point without its output", shadowWithContour({{0, 0}, {255, 255}}, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(contourFrom(c.bytes), psd::Error);
    }
    // As many as a curve holds are read.
    EXPECT_NO_THROW(contourFrom(shadowWithContour(ramp(psd::kMaxContourPoints))));
}

// Points past either end are taken as at it, points out of order in
// order: the table is the one of the points put right.
TEST(EffectContour, PointsOutOfRangeOrOrderAreClampedAndSorted) {
    struct Case {
        const char* name;
        std::vector<Point> stored, meant;
    };
    const Case cases[] = {
        {"past the ends", {{-40, -10}, {128, 40}, {400, 900}}, {{0, 0}, {128, 40}, {255, 255}}},
        {"reversed", {{255, 0}, {100, 30}, {0, 255}}, {{0, 255}, {100, 30}, {255, 0}}},
        {"shuffled", {{128, 200}, {255, 255}, {0, 0}}, {{0, 0}, {128, 200}, {255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = contourFrom(shadowWithContour(c.stored));
        const auto want = contourFrom(shadowWithContour(c.meant));
        ASSERT_TRUE(got && want);
        EXPECT_EQ(*got, *want);
        // The curve passes through each point put right.
        for (const Point& p : c.meant)
            EXPECT_NEAR((*got)[size_t(p.in)], p.out, 0.5) << "at " << p.in;
    }
}

TEST(EffectContour, StraightCurvesAreNone) {
    EXPECT_FALSE(contourFrom(shadowWithContour({{0, 0}, {255, 255}})));
    EXPECT_FALSE(contourFrom(shadowWithContour({{0, 0}, {128, 128}, {255, 255}})));
    const auto inverted = contourFrom(shadowWithContour({{0, 255}, {255, 0}}));
    ASSERT_TRUE(inverted);
    for (size_t x = 0; x < 256; ++x)
        EXPECT_EQ((*inverted)[x], 255 - x) << "at " << x;
}

// Spread or choke is a share of the size; what the shape does not grow by
// is blurred. Stored values beyond 0-100% are taken as at the ends.
TEST(EffectContour, SpreadDividesTheSize) {
    struct Case {
        double size, percent, grow, blur;
    };
    for (const Case& c : {Case{10, 10, 1, 9}, Case{5, 50, 2.5, 2.5}, Case{8, 0, 0, 8},
                          Case{8, 100, 8, 0}, Case{8, 150, 8, 0}, Case{8, -5, 0, 8}}) {
        SCOPED_TRACE(std::to_string(c.size) + " px at " + std::to_string(c.percent) + "%");
        const psd::SpreadSize s = psd::spreadSize(c.size, c.percent);
        EXPECT_DOUBLE_EQ(s.grow, c.grow);
        EXPECT_DOUBLE_EQ(s.blur, c.blur);
    }
}

}  // namespace
