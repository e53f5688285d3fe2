// "Blend if" and knockout on documents of a few pixels built here: each
// pixel's weight follows from the ranges and values put in.
#include "psd/read/document.h"
#include "psd/read/layer_rows.h"
#include "psd/render/render.h"
#include "tests/psd/descriptor_bytes.h"
#include "tests/support/psd_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace pb = psd_builder;
namespace db = descriptor_bytes;

// Straight colour and coverage, 0-255.
struct Colour {
    // Coverage defaults to 255, so three numbers make an opaque colour. The values are doubles
    // because some tests need parts of a level, such as 99.6.
    double r = 0, g = 0, b = 0, a = 255;
};

Colour grey(double v, double a = 255) { return {v, v, v, a}; }

// One 8-bit level either way, which leaves room for a rendered byte being rounded where the
// expected value keeps its fraction.
constexpr double kTolerance = 1.0;

// One pair of sliders: black low and high, white low and high.
struct Range {
    // The defaults let all values through. Low and high alike make a hard edge that includes the
    // slider's own value; set apart, they make a fade between them.
    uint8_t blackLow = 0, blackHigh = 0, whiteLow = 255, whiteHigh = 255;
};

// A record's ranges: the grey pair, then a pair for each colour channel;
// each pair this layer's range, then the underlying composite's.
struct Ranges {
    std::array<Range, 2> grey{};
    // Three channels, as for RGB. Tests of documents with another number of channels resize this,
    // and the pairs added that way start out full.
    std::vector<std::array<Range, 2>> channels = std::vector<std::array<Range, 2>>(3);
};

// Writes four bytes a range, this layer's before the underlying one's, with the grey pair ahead of
// the channels. For RGB that is 2 + 3 * 2 = 8 ranges, or 32 bytes. The order carries the meaning,
// since nothing in the bytes says which range is which.
pb::Bytes bytesOf(const Ranges& ranges) {
    pb::Bytes out;
    auto put = [&](const Range& r) {
        out.insert(out.end(), {r.blackLow, r.blackHigh, r.whiteLow, r.whiteHigh});
    };
    put(ranges.grey[0]);
    put(ranges.grey[1]);
    for (const auto& pair : ranges.channels) {
        put(pair[0]);
        put(pair[1]);
    }
    return out;
}

// Ranges narrowed on one side: the grey's, or a channel's.
Ranges source(const Range& r) {
    // Everything but the one range stays full, so whatever is hidden in a test is hidden by this
    // range.
    Ranges out;
    out.grey[0] = r;
    return out;
}
Ranges destination(const Range& r) {
    // The second of the pair is judged against what lies beneath the layer, not against its own
    // pixels.
    Ranges out;
    out.grey[1] = r;
    return out;
}
Ranges sourceChannel(size_t channel, const Range& r) {
    // The index must be below the three channels present by default.
    Ranges out;
    out.channels[channel][0] = r;
    return out;
}

pb::Bytes planeOf(const std::vector<Colour>& pixels, double Colour::*channel, int depth) {
    pb::Bytes plane;
    for (const Colour& p : pixels) {
        // The member pointer chooses which of the four values to take, so one function serves the
        // colours and the coverage alike.
        const double v = p.*channel;
        if (depth == 16) {
            // Multiplying by 257 spreads 0-255 over 0-65535 exactly, as 255 * 257 = 65535, and the
            // high byte is written first. 100 becomes 25700, stored as 0x64 0x64. 99.6 becomes
            // 25597 and keeps its fraction, whereas the 8-bit branch rounds it to 100.
            const auto wide = uint16_t(std::lround(v * 257));
            plane.push_back(uint8_t(wide >> 8));
            plane.push_back(uint8_t(wide));
        } else {
            plane.push_back(uint8_t(std::lround(v)));
        }
    }
    return plane;
}

// A layer of raw channels, `width` pixels wide, from (left, top): RGBA, or
// grey and transparency in a greyscale document.
pb::Layer pixelLayer(const std::string& name, int32_t left, int32_t top, int32_t width,
                     const std::vector<Colour>& pixels, int depth = 8, bool greyscale = false) {
    pb::Layer layer;
    layer.name = name;
    layer.left = left;
    layer.top = top;
    layer.right = left + width;
    // The height follows from the number of pixels, which must be a multiple of the width; the
    // division would drop an incomplete last row.
    layer.bottom = top + int32_t(pixels.size()) / width;
    layer.channels = {{-1, pb::rawChannel(planeOf(pixels, &Colour::a, depth))},
                      {0, pb::rawChannel(planeOf(pixels, &Colour::r, depth))}};
    // Channel -1 holds the coverage and 0 the first colour. A greyscale layer ends there and takes
    // its grey from `r`, so its pixels should be made with grey().
    if (!greyscale) {
        layer.channels.emplace_back(1, pb::rawChannel(planeOf(pixels, &Colour::g, depth)));
        layer.channels.emplace_back(2, pb::rawChannel(planeOf(pixels, &Colour::b, depth)));
    }
    return layer;
}

// A solid colour fill over the canvas.
pb::Layer fillLayer(const std::string& name, const Colour& colour) {
    db::Bytes d;
    d.u32(16).header("null", 1);
    d.key("Clr ").tag("Objc").append(db::colour(colour.r, colour.g, colour.b));
    pb::Layer layer;
    layer.name = name;
    // An empty rectangle: the layer has no pixels of its own, and its colour comes from the block
    // alone.
    layer.bottom = layer.right = 0;
    layer.blocks.push_back({"SoCo", d.data});
    return layer;
}

// Layers are given bottom first. Mode, channel count and depth keep the builder's defaults; tests
// that need others set them on the document returned.
pb::Document canvas(uint32_t width, uint32_t height, std::vector<pb::Layer> layers) {
    pb::Document doc;
    doc.width = width;
    doc.height = height;
    doc.layers = std::move(layers);
    return doc;
}

// Holds copies of the result, so nothing in it depends on the document, which is gone once
// render() returns. at() does not check its arguments.
struct Rendered {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::vector<psd::Unrendered> unrendered;

    Colour at(int x, int y) const {
        const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
    }
};

Rendered render(const pb::Document& doc) {
    // The bytes are named here so that they outlive the document opened on them. All rows are read
    // in one call, and the list of what could not be drawn is fetched too, which lets expectRow()
    // demand that it be empty.
    const pb::Bytes bytes = pb::build(doc).bytes;
    const auto opened = psd::Document::openMemory(bytes.data(), bytes.size());
    Rendered r;
    const auto rows = psd::renderRows(*opened, psd::RenderScope{});
    r.width = rows->width();
    r.height = rows->height();
    r.rgba.resize(size_t(r.width) * size_t(r.height) * 4);
    rows->read(r.height, r.rgba.data(), size_t(r.width) * 4);
    r.unrendered = psd::unrenderedIn(*opened, psd::RenderScope{});
    return r;
}

// Asks for the names alone and renders nothing, for documents where the pixels are not the point.
// Each entry joins what was left out and the layer it is on, as in "blend if on Ranged".
std::vector<std::string> unrenderedOf(const pb::Document& doc) {
    const pb::Bytes bytes = pb::build(doc).bytes;
    const auto opened = psd::Document::openMemory(bytes.data(), bytes.size());
    std::vector<std::string> out;
    for (const psd::Unrendered& u : psd::unrenderedIn(*opened, psd::RenderScope{}))
        out.push_back(u.what + " on " + u.layer);
    return out;
}

std::string describe(const Colour& c) {
    std::ostringstream out;
    out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
    return out.str();
}

std::string describe(const std::vector<psd::Unrendered>& list) {
    std::string out;
    for (const psd::Unrendered& u : list)
        out += "'" + u.what + "' on '" + u.layer + "'; ";
    return out;
}

// backdrop + (value - backdrop) * weight for each colour, over an opaque
// backdrop.
Colour mix(const Colour& backdrop, const Colour& value, double weight) {
    // At weight 0 the backdrop stays and at 1 the value replaces it; between them each colour
    // moves in proportion: from 20 to 100 at 0.5 gives 60. The backdrop's coverage is passed on
    // unchanged, which holds just because it is opaque.
    auto one = [&](double b, double v) { return b + (v - b) * weight; };
    return {one(backdrop.r, value.r), one(backdrop.g, value.g), one(backdrop.b, value.b),
            backdrop.a};
}

::testing::AssertionResult near(const Colour& got, const Colour& want) {
    // Coverage is compared first. The colours count if the wanted pixel is more than barely
    // covered; in a transparent pixel they mean nothing and could differ without a visible change.
    bool same = std::fabs(got.a - want.a) <= kTolerance;
    if (want.a > kTolerance)
        same = same && std::fabs(got.r - want.r) <= kTolerance &&
               std::fabs(got.g - want.g) <= kTolerance && std::fabs(got.b - want.b) <= kTolerance;
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << describe(want);
}

void expectRow(const Rendered& r, const std::vector<Colour>& want) {
    // The wanted list sets the width, and the picture must be one row high. A failed assertion
    // here leaves this helper and not the test that called it, so the remaining cases still run.
    ASSERT_EQ(r.width, int(want.size()));
    ASSERT_EQ(r.height, 1);
    for (size_t x = 0; x < want.size(); ++x)
        EXPECT_TRUE(near(r.at(int(x), 0), want[x])) << "pixel " << x;
    // A picture that matches is not enough: a feature listed as not drawn fails the row as well.
    EXPECT_TRUE(r.unrendered.empty()) << describe(r.unrendered);
}

// Its three channels differ, so channels swapped or judged wrongly show up against it.
const Colour kBackground{20, 90, 160};

TEST(BlendIf, ThisLayersRangesHideItsOwnValues) {
    struct Case {
        const char* name;
        Ranges ranges;
        std::vector<Colour> pixels;
        std::vector<double> weights;  // each pixel's, from the ranges' numbers
    };
    // A weight is 0 below the black low, 1 from the black high on, and rises evenly between; the
    // white pair mirrors this. The sliders' own values count as inside: 100 shows and 99 does not,
    // 180 shows and 181 does not. With black split at 50 and 150, a grey of 75 weighs 25 / 100 =
    // 0.25.
    const Case cases[] = {
        {"black at 100 hides what is darker",
         source({100, 100, 255, 255}),
         {grey(40), grey(99), grey(100), grey(220)},
         {0, 0, 1, 1}},
        {"white at 180 hides what is lighter",
         source({0, 0, 180, 180}),
         {grey(40), grey(180), grey(181), grey(250)},
         {1, 1, 0, 0}},
        // Red is 76.5 as luminosity, green 150, blue 28; their mean is 85
        // each.
        {"grey judged on luminosity",
         source({100, 100, 255, 255}),
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, grey(100)},
         {0, 1, 0, 1}},
        {"a channel's range on that channel alone",
         sourceChannel(0, {0, 0, 128, 128}),
         {{200, 10, 10}, {100, 250, 250}, {129, 0, 0}, {128, 255, 255}},
         {0, 1, 0, 1}},
        {"split black slider fades from low to high",
         source({50, 150, 255, 255}),
         {grey(40), grey(75), grey(100), grey(150)},
         {0, (75.0 - 50) / (150 - 50), (100.0 - 50) / (150 - 50), 1}},
        {"split white slider fades from low to high",
         source({0, 0, 150, 250}),
         {grey(150), grey(200), grey(230), grey(251)},
         {1, (250.0 - 200) / (250 - 150), (250.0 - 230) / (250 - 150), 0}},
        {"weights of the grey and a channel multiply",
         [] {
             // The blue channel's white slider is added to the split grey one. A grey of 125
             // weighs 0.75 by each and 0.5625 by both. The pixel 100, 100, 180 has a luminosity of
             // 108.8, so 0.588 by the grey range times 0.2 by blue, about 0.118. At 200 blue gives
             // 0, which no grey weight can bring back.
             Ranges r = source({50, 150, 255, 255});
             r.channels[2][0] = {0, 0, 100, 200};
             return r;
         }(),
         {grey(100), grey(125), {100, 100, 180}, grey(200)},
         {(100.0 - 50) / 100, (125.0 - 50) / 100 * (200.0 - 125) / 100,
          (0.3 * 100 + 0.59 * 100 + 0.11 * 180 - 50) / 100 * (200.0 - 180) / 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer = pixelLayer("Layer", 0, 0, 4, c.pixels);
        layer.blendingRanges = bytesOf(c.ranges);
        const Rendered r = render(canvas(
            4, 1, {pixelLayer("Background", 0, 0, 4, std::vector<Colour>(4, kBackground)), layer}));
        std::vector<Colour> want;
        // The layer's pixels are opaque in these cases, so the weight alone says how far each
        // result lies between the background and the pixel.
        for (size_t x = 0; x < 4; ++x)
            want.push_back(mix(kBackground, c.pixels[x], c.weights[x]));
        expectRow(r, want);
    }
}

TEST(BlendIf, UnderlyingRangesHideTheLayerWhereTheCompositeBeneathFallsOutside) {
    const Colour paint{200, 40, 120};
    const std::vector<Colour> beneath = {grey(30), grey(120), grey(160), grey(240)};
    struct Case {
        const char* name;
        Ranges ranges;
        uint8_t opacity;
        std::vector<double> weights;
    };
    // The weights follow from `beneath`: 30, 120, 160 and 240. Split between 100 and 200, they are
    // 1, 0.8, 0.4 and 0. The paint is one colour throughout, so a judgement made on the layer
    // itself would give four equal weights.
    const Case cases[] = {
        {"white at 150 hides the layer over what is lighter",
         destination({0, 0, 150, 150}),
         255,
         {1, 1, 0, 0}},
        {"black at 120 hides it over what is darker",
         destination({120, 120, 255, 255}),
         255,
         {0, 1, 1, 1}},
        {"split white slider fades it",
         destination({0, 0, 100, 200}),
         255,
         {1, (200.0 - 120) / 100, (200.0 - 160) / 100, 0}},
        {"under the layer's opacity", destination({0, 0, 150, 150}), 128, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer = pixelLayer("Layer", 0, 0, 4, std::vector<Colour>(4, paint));
        layer.blendingRanges = bytesOf(c.ranges);
        layer.opacity = c.opacity;
        const Rendered r = render(canvas(4, 1, {pixelLayer("Beneath", 0, 0, 4, beneath), layer}));
        std::vector<Colour> want;
        // Opacity scales the weight and has no part in the judging. At opacity 128 the first
        // pixel's red goes from 30 towards 200 by 0.502, to about 115, and the two light pixels
        // stay as they were.
        for (size_t x = 0; x < 4; ++x)
            want.push_back(mix(beneath[x], paint, c.weights[x] * c.opacity / 255.0));
        expectRow(r, want);
    }
}

TEST(BlendIf, UnderlyingRangesJudgeTheCompositeNotTheLayerJustBeneath) {
    // Under the top layer, a dark layer partly covering a light background:
    // in the left pixel the composite is lighter than the white slider, in
    // the right one just short of a whole level below the black slider, as
    // an 8-bit composite holds it: 240 - 200 * 179 / 255 = 99.6, kept as 100.
    const Colour paint{10, 200, 60};
    const double alphas[] = {128, 179};
    std::vector<Colour> composite;
    for (const double a : alphas)
        composite.push_back(grey(240 + (40 - 240) * a / 255));
    // Checks the test's own numbers: the left composite is about 139.6, beyond the white slider at
    // 130, and the right one 99.6, which rounds to the black slider's 100. Other colours or alphas
    // could leave these ranges and make the test prove nothing.
    ASSERT_GT(composite[0].r, 130);
    ASSERT_LT(composite[1].r, 100);
    ASSERT_GT(composite[1].r, 99.5);
    // Passes 100 to 130. The layer just beneath is 40 and the background 240, both outside, so
    // judging either by itself would hide the top layer in both pixels. The right pixel, where the
    // paint must show in full, is the one that tells them apart.
    Ranges ranges = destination({100, 100, 130, 130});
    pb::Layer top = pixelLayer("Top", 0, 0, 2, std::vector<Colour>(2, paint));
    top.blendingRanges = bytesOf(ranges);
    const Rendered r = render(
        canvas(2, 1,
               {pixelLayer("Background", 0, 0, 2, {grey(240), grey(240)}),
                pixelLayer("Beneath", 0, 0, 2, {grey(40, alphas[0]), grey(40, alphas[1])}), top}));
    expectRow(r, {composite[0], paint});
}

TEST(BlendIf, AdjustmentsAreJudgedOnTheirResultAndTheCompositeTheyChange) {
    // An invert over a dark and a light pixel: 225 and 55 as its own values.
    const std::vector<Colour> beneath = {grey(30), grey(200)};
    struct Case {
        const char* name;
        Ranges ranges;
        std::vector<Colour> want;
    };
    // The first two rows want the same picture for different reasons: the result 55 is below 100,
    // and the composite 200 is above 150. The third sets them apart: over 200 the layer shows
    // although its own result is 55, and over 30 it is hidden although its result is 225.
    const Case cases[] = {
        {"its own dark result hidden", source({100, 100, 255, 255}), {grey(225), grey(200)}},
        {"hidden over the light pixel", destination({0, 0, 150, 150}), {grey(225), grey(200)}},
        {"hidden over the dark pixel", destination({100, 100, 255, 255}), {grey(30), grey(55)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer invert;
        invert.name = "Invert";
        // No rectangle and no pixels, and a block without data: the adjustment is named by its key
        // alone and acts on the whole canvas.
        invert.bottom = invert.right = 0;
        invert.blocks = {{"nvrt", {}}};
        invert.blendingRanges = bytesOf(c.ranges);
        const Rendered r = render(canvas(2, 1, {pixelLayer("Beneath", 0, 0, 2, beneath), invert}));
        expectRow(r, c.want);
    }
}

TEST(BlendIf, FillLayersAreJudgedLikePixels) {
    const std::vector<Colour> beneath = {grey(60), grey(200)};
    struct Case {
        const char* name;
        Colour fill;
        Ranges ranges;
        std::vector<double> weights;
    };
    // The fill has one colour, so its own range gives both pixels the same weight, all or nothing.
    // An underlying range can part them: white at 100 keeps the fill over 60 and hides it over
    // 200.
    const Case cases[] = {
        {"its own dark colour hidden", grey(50), source({100, 100, 255, 255}), {0, 0}},
        {"its own light colour kept", grey(150), source({100, 100, 255, 255}), {1, 1}},
        {"hidden over the light part", {255, 0, 0}, destination({0, 0, 100, 100}), {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer fill = fillLayer("Fill", c.fill);
        fill.blendingRanges = bytesOf(c.ranges);
        const Rendered r = render(canvas(2, 1, {pixelLayer("Beneath", 0, 0, 2, beneath), fill}));
        expectRow(r,
                  {mix(beneath[0], c.fill, c.weights[0]), mix(beneath[1], c.fill, c.weights[1])});
    }
}

TEST(BlendIf, GroupsAreJudgedOnTheirCompositeAgainstWhatLiesUnderThem) {
    // Inside the group: a dark layer over all four pixels and a light one
    // over the right two; under it, a background light on the left half.
    const std::vector<Colour> background = {grey(230), grey(230), grey(30), grey(30)};
    // The luminosities are 60 and, for the light colour, 0.3 * 240 + 0.59 * 200 + 0.11 * 220,
    // about 214. They lie on either side of the sliders at 100 and 150.
    const Colour dark = grey(60), light{240, 200, 220};
    struct Case {
        const char* name;
        const char* groupKey;
        Ranges ranges;
        std::vector<Colour> want;
    };
    // The group's composite is dark in the left half and light in the right, over 230 and 30. Its
    // own black at 100 hides the dark half and brings the background back there. The underlying
    // white at 150 hides the same half because 230 is too light, while the underlying black at 100
    // hides the right half, where 30 is too dark.
    const Case cases[] = {
        // Each layer alone would pass or fail as a whole; their composite
        // decides here.
        {"this group's black hides its dark composite",
         "norm",
         source({100, 100, 255, 255}),
         {grey(230), grey(230), light, light}},
        {"the same passing through",
         "pass",
         source({100, 100, 255, 255}),
         {grey(230), grey(230), light, light}},
        {"the underlying white hides it over the light background",
         "norm",
         destination({0, 0, 150, 150}),
         {grey(230), grey(230), light, light}},
        {"the underlying black hides it over the dark background",
         "norm",
         destination({100, 100, 255, 255}),
         {dark, dark, grey(30), grey(30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer group = pb::groupRecord("Group");
        // The blend mode is stored in two places of a group's record; both are given the same key
        // so that they agree.
        group.sectionBlendKey = c.groupKey;
        group.blendKey = c.groupKey;
        group.blendingRanges = bytesOf(c.ranges);
        const Rendered r =
            render(canvas(4, 1,
                          {pixelLayer("Background", 0, 0, 4, background), pb::divider(),
                           pixelLayer("Dark", 0, 0, 4, std::vector<Colour>(4, dark)),
                           pixelLayer("Light", 2, 0, 2, {light, light}), group}));
        expectRow(r, c.want);
    }
}

TEST(BlendIf, LayersInAGroupAreJudgedOnWhatLiesUnderThemThere) {
    // In an isolated group the layers beneath a layer in the group make its
    // composite; the background below the group does not.
    const Colour paint{200, 40, 120}, background = grey(220);
    pb::Layer top = pixelLayer("Top", 0, 0, 3, std::vector<Colour>(3, paint));
    // Black at 100 lies between the two candidates: the 50 inside the group fails it and the
    // background's 220 passes. Judged against the background, the layer would show in the first
    // pixel.
    top.blendingRanges = bytesOf(destination({100, 100, 255, 255}));
    pb::Layer group = pb::groupRecord("Group");
    group.sectionBlendKey = group.blendKey = "norm";
    // Opaque, nothing, and half covered with the same dark grey.
    const double inside = 50, half = 128 / 255.0;
    const Rendered r = render(canvas(
        3, 1,
        {pixelLayer("Background", 0, 0, 3, std::vector<Colour>(3, background)), pb::divider(),
         pixelLayer("Inside", 0, 0, 3, {grey(inside), grey(0, 0), grey(inside, 128)}), top,
         group}));
    // The dark composite hides the layer; where the group holds nothing
    // there is nothing to judge, and half covered, half is judged: the layer
    // keeps half its coverage.
    const double w = 1 - half;
    // The coverage of the layer at `w` over the half-covered dark: 0.498 + 0.502 * 0.502 = 0.75.
    // The colour is the sum of both shares divided by it, as coverage and colour are kept apart:
    // red is (0.498 * 200 + 0.252 * 50) / 0.75, about 149.6. Mixed over the background of 220 by
    // 0.75, that becomes about 167.
    const double a = w + half * (1 - w);
    Colour inGroup;
    for (auto [p, s] :
         {std::pair{&Colour::r, paint.r}, {&Colour::g, paint.g}, {&Colour::b, paint.b}})
        inGroup.*p = (w * s + half * (1 - w) * inside) / a;
    expectRow(r, {grey(inside), paint, mix(background, inGroup, a)});
}

TEST(BlendIf, SixteenBitValuesAreJudgedInEightBitTerms) {
    // 8-bit values with a fraction, as 16-bit samples hold them: v * 257.
    const std::vector<Colour> pixels = {grey(99.6), grey(100), grey(100.5), grey(149.8)};
    pb::Layer layer = pixelLayer("Layer", 0, 0, 4, pixels, 16);
    layer.blendingRanges = bytesOf(source({50, 150, 255, 255}));
    pb::Document doc = canvas(
        4, 1, {pixelLayer("Background", 0, 0, 4, std::vector<Colour>(4, kBackground), 16), layer});
    // Must agree with the samples, which were written two bytes each for both layers above.
    doc.depth = 16;
    const Rendered r = render(doc);
    std::vector<Colour> want;
    for (const Colour& p : pixels) {
        // The value as the file holds it, after rounding to 16 bits: 99.6 is stored as 25597,
        // which is 99.599 again in 8-bit terms and weighs about 0.496. The weight keeps the
        // fraction and is not taken from a rounded 100.
        const double stored = std::lround(p.r * 257) / 257.0;
        want.push_back(mix(kBackground, p, (stored - 50) / (150 - 50)));
    }
    expectRow(r, want);

    // With a hard edge at 100 the fraction decides: 99.599 is hidden, although it would pass if
    // rounded first, and exactly 100 shows. The document holds its own copy of the layer, so the
    // changed one has to be put back in before rendering again.
    layer.blendingRanges = bytesOf(source({100, 100, 255, 255}));
    doc.layers.back() = layer;
    const Rendered hard = render(doc);
    expectRow(hard, {kBackground, pixels[1], pixels[2], pixels[3]});
}

TEST(BlendIf, GreyscaleDocumentsJudgeTheirOneChannel) {
    const std::vector<Colour> pixels = {grey(40), grey(99), grey(100), grey(200)};
    const Colour background = grey(180);
    // The editor stores four channels' pairs in a greyscale document too.
    auto stored = [](const Ranges& grey, size_t channel, const Range& range) {
        Ranges out = grey;
        out.channels.resize(4);
        out.channels[channel][0] = range;
        return out;
    };
    struct Case {
        const char* name;
        Ranges ranges;
        std::vector<Colour> want;
    };
    const Range dark{100, 100, 255, 255};
    // The first two rows reach the same picture by the grey pair and by channel 0, which in a
    // document of one channel judge the same value. The last puts white at 10 on channel 2, which
    // would hide all four pixels if it were applied, so they must come out unchanged.
    const Case cases[] = {
        {"its grey range",
         stored(source(dark), 0, {}),
         {background, background, pixels[2], pixels[3]}},
        {"its channel's range",
         stored({}, 0, dark),
         {background, background, pixels[2], pixels[3]}},
        {"pairs past its channel passed over", stored({}, 2, {0, 0, 10, 10}), pixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer = pixelLayer("Layer", 0, 0, 4, pixels, 8, true);
        layer.blendingRanges = bytesOf(c.ranges);
        pb::Document doc =
            canvas(4, 1,
                   {pixelLayer("Background", 0, 0, 4, std::vector<Colour>(4, background), 8, true),
                    layer});
        // Mode 1 with a single channel is greyscale, matching the layers built above without green
        // and blue.
        doc.mode = 1;
        doc.channels = 1;
        expectRow(render(doc), c.want);
    }
}

TEST(BlendIf, RangesLeftFullChangeNothing) {
    // Stored full, as the editor stores them for every layer, or not at all.
    const std::vector<Colour> pixels = {grey(0), grey(90), {255, 0, 0, 128}, grey(255)};
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored full" : "none stored");
        pb::Layer layer = pixelLayer("Layer", 0, 0, 4, pixels);
        // Without this the record keeps the builder's own default, so the same picture is asked
        // for with ranges present and with none given.
        if (stored)
            layer.blendingRanges = bytesOf(Ranges{});
        const Rendered r = render(canvas(
            4, 1, {pixelLayer("Background", 0, 0, 4, std::vector<Colour>(4, kBackground)), layer}));
        std::vector<Colour> want;
        // The half-covered red shows that full ranges leave coverage alone: red goes from 20
        // towards 255 by 128 / 255, to about 138. Black and white at the very ends of the scale
        // must show as well.
        for (const Colour& p : pixels)
            want.push_back(mix(kBackground, p, p.a / 255));
        expectRow(r, want);
    }
}

TEST(BlendIf, DocumentsWhereTheRangesAreNotDrawnNameThem) {
    struct Case {
        const char* name;
        uint16_t mode, channels, depth;
        bool named;
    };
    // The last column says whether the ranges are expected in the list of things not drawn: for 8
    // and 16 bits in RGB and for greyscale they are not, for 32 bits and CMYK they are.
    const Case cases[] = {
        {"RGB", 3, 3, 8, false},
        {"greyscale", 1, 1, 8, false},
        {"RGB in 16 bits", 3, 3, 16, false},
        {"RGB in 32 bits", 3, 3, 32, true},
        {"CMYK", 4, 4, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer;
        layer.name = "Ranged";
        // Each plane is four samples of this many bytes, filled with one byte value. What the
        // samples amount to is of no account, as nothing is rendered here.
        const int bytes = c.depth / 8;
        layer.channels.emplace_back(-1, pb::rawChannel(pb::Bytes(size_t(4 * bytes), 255)));
        for (int16_t id = 0; id < int16_t(c.channels); ++id)
            layer.channels.emplace_back(id, pb::rawChannel(pb::Bytes(size_t(4 * bytes), 0x40)));
        Ranges ranges = source({100, 100, 255, 255});
        // One pair for each channel of the mode, so one for greyscale and four for CMYK; the grey
        // range that source() narrowed is untouched by this.
        ranges.channels.resize(c.channels);
        layer.blendingRanges = bytesOf(ranges);
        pb::Document doc = canvas(2, 2, {layer});
        doc.mode = c.mode;
        doc.channels = c.channels;
        doc.depth = c.depth;
        const std::vector<std::string> unrendered = unrenderedOf(doc);
        // Searches the list for this entry and ignores others, since a document of another mode or
        // depth may have more to name.
        const bool named = std::find(unrendered.begin(), unrendered.end(), "blend if on Ranged") !=
                           unrendered.end();
        EXPECT_EQ(named, c.named);
    }
}

TEST(BlendIf, AClippingBasesUnderlyingRangesAreNamedAndItsOwnDrawn) {
    // The base hides its dark pixel by its own range, and the layer clipped
    // to it goes with it.
    const Colour clippedColour{30, 200, 90};
    struct Case {
        const char* name;
        Ranges ranges;
        bool named;
    };
    // The same numbers on either side of the pair: as the base's own range they are drawn and
    // nothing is named, as the underlying range they are named.
    const Case cases[] = {
        {"its own range", source({100, 100, 255, 255}), false},
        {"the underlying composite's", destination({100, 100, 255, 255}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Its own black at 100 hides the 40 and keeps the 200, so the left pixel falls back to the
        // background and the right one takes the clipped layer's colour.
        pb::Layer base = pixelLayer("Base", 0, 0, 2, {grey(40), grey(200)});
        base.blendingRanges = bytesOf(c.ranges);
        pb::Layer clipped = pixelLayer("Clipped", 0, 0, 2, {clippedColour, clippedColour});
        // Clips this layer to the one beneath it in the list, so `base` has to come directly
        // before it.
        clipped.clipping = 1;
        const Rendered r = render(canvas(
            2, 1, {pixelLayer("Background", 0, 0, 2, {kBackground, kBackground}), base, clipped}));
        const bool named =
            std::any_of(r.unrendered.begin(), r.unrendered.end(), [](const psd::Unrendered& u) {
                return u.what == "blend if on what lies under a clipping base" && u.layer == "Base";
            });
        EXPECT_EQ(named, c.named) << describe(r.unrendered);
        // Pixels are compared just for the case that is drawn; for the other, the entry in the
        // list is all that is asked.
        if (!c.named) {
            EXPECT_TRUE(near(r.at(0, 0), kBackground));
            EXPECT_TRUE(near(r.at(1, 0), clippedColour));
        }
    }
}

TEST(Knockout, ShallowKnocksOutToTheGroupsBackdropAndDeepIsNamed) {
    // Over the background, a group of a layer over both pixels and, over the
    // left one, a knockout layer at no fill opacity: a hole down to what the
    // group lies on.
    const Colour background{20, 90, 160}, under{250, 200, 20}, knocking{40, 40, 240};
    struct Case {
        const char* name;
        const char* groupKey;
        uint8_t knockout;
        Colour left;  // the right pixel shows `under` in every case
        bool deepNamed;
    };
    // Without knockout the left pixel keeps `under`, since a layer at no fill opacity paints
    // nothing. Shallow knockout must reach the background whether the group is isolated or passes
    // through. Deep expects that same picture here, and in addition its name in the list.
    const Case cases[] = {
        {"none", "norm", 0, under, false},
        {"shallow in an isolated group", "norm", 1, background, false},
        {"shallow in a pass-through group", "pass", 1, background, false},
        {"deep", "norm", 2, background, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer group = pb::groupRecord("Group");
        group.sectionBlendKey = group.blendKey = c.groupKey;
        // One pixel wide, so it acts on the left pixel and leaves the right one to show that the
        // rest of the group is untouched. Its own colour is wanted in none of the cases; seeing it
        // would mean that the fill opacity was ignored.
        pb::Layer knockout = pixelLayer("Knockout", 0, 0, 1, {knocking});
        knockout.blocks.push_back({"iOpa", {0, 0, 0, 0}});
        // For "none" the block is left out altogether rather than stored with a zero. Otherwise
        // its first byte tells shallow, 1, from deep, 2.
        if (c.knockout)
            knockout.blocks.push_back({"knko", {c.knockout, 0, 0, 0}});
        const Rendered r = render(
            canvas(2, 1,
                   {pixelLayer("Background", 0, 0, 2, {background, background}), pb::divider(),
                    pixelLayer("Under", 0, 0, 2, {under, under}), knockout, group}));
        EXPECT_TRUE(near(r.at(0, 0), c.left));
        EXPECT_TRUE(near(r.at(1, 0), under));
        // Both the text and the layer must match, so deep knockout named on the group or on
        // another layer does not count.
        const bool deepNamed =
            std::any_of(r.unrendered.begin(), r.unrendered.end(), [](const psd::Unrendered& u) {
                return u.what == "deep knockout" && u.layer == "Knockout";
            });
        EXPECT_EQ(deepNamed, c.deepNamed) << describe(r.unrendered);
    }
}

}  // namespace
