// The renderer on documents of a few pixels built here, needing no outside
// file: every pixel is expected from the blend arithmetic on the values put
// in, within a level of rounding.
#include "psd/read/document.h"
#include "psd/read/layer_rows.h"
#include "psd/render/render.h"
#include "tests/psd/descriptor_bytes.h"
#include "tests/support/psd_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace pb = psd_builder;
namespace db = descriptor_bytes;

// A pixel as stored or as expected: straight colour and coverage, 0-255.
struct Colour {
    double r = 0, g = 0, b = 0, a = 255;
};

// The renderer blends in floats and rounds once, at the end.
constexpr double kTolerance = 1.0;

// A layer mask's flag: the mask is switched off.
constexpr uint8_t kMaskDisabled = 0x02;

// One channel of a mode: the source's value laid on the backdrop's, 0-255.
using Blend = std::function<double(double source, double backdrop)>;

double normal(double s, double) { return s; }
double multiply(double s, double b) { return s * b / 255; }
double screen(double s, double b) { return 255 - (255 - s) * (255 - b) / 255; }
// Multiplies a dark backdrop by twice the source, screens a light one.
double overlay(double s, double b) {
    return b <= 127 ? 2 * s * b / 255 : 255 - 2 * (255 - s) * (255 - b) / 255;
}
double hardLight(double s, double b) { return overlay(b, s); }

// backdrop + (value - backdrop) * weight for each colour; the backdrop's
// coverage.
Colour mix(const Colour& backdrop, const Colour& value, double weight) {
    auto one = [&](double b, double v) { return b + (v - b) * weight; };
    return {one(backdrop.r, value.r), one(backdrop.g, value.g), one(backdrop.b, value.b),
            backdrop.a};
}

// The source's colours laid on the backdrop's by a mode, opaque.
Colour blended(const Blend& f, const Colour& source, const Colour& backdrop) {
    return {f(source.r, backdrop.r), f(source.g, backdrop.g), f(source.b, backdrop.b), 255};
}

// `top` over `bottom` in normal mode, straight colours and partial coverage.
Colour over(const Colour& top, const Colour& bottom) {
    const double at = top.a / 255, ab = bottom.a / 255;
    const double a = at + ab * (1 - at);
    if (a <= 0)
        return {0, 0, 0, 0};
    auto one = [&](double t, double b) { return (t * at + b * ab * (1 - at)) / a; };
    return {one(top.r, bottom.r), one(top.g, bottom.g), one(top.b, bottom.b), a * 255};
}

// A layer of raw RGBA channels, `width` pixels wide, its pixels row by row
// from (left, top).
pb::Layer pixelLayer(const std::string& name, int32_t left, int32_t top, int32_t width,
                     const std::vector<Colour>& pixels) {
    pb::Layer layer;
    layer.name = name;
    layer.left = left;
    layer.top = top;
    layer.right = left + width;
    layer.bottom = top + int32_t(pixels.size()) / width;
    pb::Bytes planes[4];
    for (const Colour& p : pixels) {
        planes[0].push_back(uint8_t(p.a));
        planes[1].push_back(uint8_t(p.r));
        planes[2].push_back(uint8_t(p.g));
        planes[3].push_back(uint8_t(p.b));
    }
    layer.channels = {{-1, pb::rawChannel(planes[0])},
                      {0, pb::rawChannel(planes[1])},
                      {1, pb::rawChannel(planes[2])},
                      {2, pb::rawChannel(planes[3])}};
    return layer;
}

// A record holding no pixels: a group's, a divider's or an adjustment's.
pb::Layer emptyRecord(const std::string& name) {
    pb::Layer layer;
    layer.name = name;
    layer.bottom = layer.right = 0;
    return layer;
}

pb::Document canvas(uint32_t width, uint32_t height, std::vector<pb::Layer> layers) {
    pb::Document doc;
    doc.width = width;
    doc.height = height;
    doc.layers = std::move(layers);
    return doc;
}

struct Rendered {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::vector<psd::Unrendered> unrendered;

    Colour at(int x, int y) const {
        const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
    }
};

// The whole canvas rendered, and what the renderer says it leaves out.
Rendered render(const pb::Document& doc) {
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

// A clear pixel's colour means nothing: only its coverage is compared.
::testing::AssertionResult near(const Colour& got, const Colour& want) {
    bool same = std::fabs(got.a - want.a) <= kTolerance;
    if (want.a > kTolerance)
        same = same && std::fabs(got.r - want.r) <= kTolerance &&
               std::fabs(got.g - want.g) <= kTolerance && std::fabs(got.b - want.b) <= kTolerance;
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << describe(want);
}

// Every pixel against `want(x, y)`, and nothing named as left out.
void expectPixels(const Rendered& r, int width, int height,
                  const std::function<Colour(int, int)>& want) {
    ASSERT_EQ(r.width, width);
    ASSERT_EQ(r.height, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_TRUE(near(r.at(x, y), want(x, y))) << "pixel (" << x << ", " << y << ")";
    EXPECT_TRUE(r.unrendered.empty()) << describe(r.unrendered);
}

// An 'lfx2' block: its own version, then the descriptor with the master
// switch and each effect.
pb::Bytes effectsBlock(bool masterSwitch,
                       const std::vector<std::pair<std::string, db::Bytes>>& effects) {
    db::Bytes d;
    d.u32(0).u32(16).header("null", uint32_t(1 + effects.size()));
    d.key("masterFXSwitch").tag("bool").u8(masterSwitch ? 1 : 0);
    for (const auto& [key, effect] : effects)
        d.key(key).tag("Objc").append(effect);
    return d.data;
}

db::Bytes colourOverlay(bool enabled, const char* mode, double opacityPercent,
                        const Colour& colour) {
    db::Bytes d;
    d.header("SoFi", 4);
    d.key("enab").tag("bool").u8(enabled ? 1 : 0);
    d.key("Md  ").tag("enum").key("BlnM").key(mode);
    d.key("Opct").tag("UntF").tag("#Prc").f64(opacityPercent);
    d.key("Clr ").tag("Objc").append(db::colour(colour.r, colour.g, colour.b));
    return d;
}

// A gradient overlay of one colour everywhere, or any gradient where it
// dissolves (refused before its gradient is read).
db::Bytes gradientOverlay(const char* mode, const Colour& colour) {
    db::Bytes stop;
    stop.header("Clrt", 1).key("Clr ").tag("Objc").append(db::colour(colour.r, colour.g, colour.b));
    db::Bytes opaque;
    opaque.header("TrnS", 1).key("Opct").tag("UntF").tag("#Prc").f64(100);
    db::Bytes gradient;
    gradient.header("Grdn", 2);
    gradient.key("Clrs").tag("VlLs").u32(1).tag("Objc").append(stop);
    gradient.key("Trns").tag("VlLs").u32(1).tag("Objc").append(opaque);
    db::Bytes d;
    d.header("GrFl", 3);
    d.key("enab").tag("bool").u8(1);
    d.key("Md  ").tag("enum").key("BlnM").key(mode);
    d.key("Grad").tag("Objc").append(gradient);
    return d;
}

// A contour's point: input and output 0-255, a corner or smooth.
struct CurvePoint {
    double in, out;
    bool corner = false;
};

// A shadow or glow's contour ('TrnS') through `points`.
db::Bytes contour(const std::vector<CurvePoint>& points) {
    db::Bytes d;
    d.header("ShpC", 2);
    d.key("Nm  ").tag("TEXT").unicode(u"");
    d.key("Crv ").tag("VlLs").u32(uint32_t(points.size()));
    for (const CurvePoint& p : points) {
        d.tag("Objc").header("CrPt", 3);
        d.key("Hrzn").tag("doub").f64(p.in);
        d.key("Vrtc").tag("doub").f64(p.out);
        d.key("Cnty").tag("bool").u8(p.corner ? 0 : 1);
    }
    return d;
}

// A black shadow ('DrSh' or 'IrSh') in normal mode at full opacity, `size`
// pixels, spread (or choke) `spread` percent, cast `distance` pixels from a
// light at `angle` degrees, through `curve` when given. A glow ('OrGl' or
// 'IrGl') alike, over its whole range, where the layer lies.
db::Bytes blackShadow(const char* classId, double size, double spread, double distance = 0,
                      double angle = 90, const std::vector<CurvePoint>& curve = {}) {
    const bool glow = std::string(classId) == "OrGl" || std::string(classId) == "IrGl";
    db::Bytes d;
    d.header(classId, 10 + (curve.empty() ? 0 : 1) + (glow ? 1 : 0));
    if (glow)
        d.key("Inpr").tag("UntF").tag("#Prc").f64(100);
    d.key("enab").tag("bool").u8(1);
    d.key("Md  ").tag("enum").key("BlnM").key("Nrml");
    d.key("Clr ").tag("Objc").append(db::colour(0, 0, 0));
    d.key("Opct").tag("UntF").tag("#Prc").f64(100);
    d.key("uglg").tag("bool").u8(0);
    d.key("lagl").tag("UntF").tag("#Ang").f64(angle);
    d.key("Dstn").tag("UntF").tag("#Pxl").f64(distance);
    d.key("Ckmt").tag("UntF").tag("#Pxl").f64(spread);
    d.key("blur").tag("UntF").tag("#Pxl").f64(size);
    d.key("Nose").tag("UntF").tag("#Prc").f64(0);
    if (!curve.empty())
        d.key("TrnS").tag("Objc").append(contour(curve));
    return d;
}

// Channels that lie on either side of the source in most pixels, and a
// partly covering source pixel.
const std::vector<Colour> kBackdrop = {
    {30, 200, 90}, {220, 60, 160}, {100, 180, 10}, {245, 100, 200}};
const std::vector<Colour> kSource = {
    {200, 50, 140}, {90, 230, 30}, {160, 20, 250}, {60, 170, 110, 128}};

TEST(RenderCases, BlendModesOverAnOpaqueBackground) {
    struct Case {
        const char* name;
        const char* key;
        uint8_t opacity;
        Blend blend;
    };
    const Case cases[] = {
        {"normal at 40%", "norm", 102, normal},
        {"multiply", "mul ", 255, multiply},
        {"multiply at 50%", "mul ", 128, multiply},
        {"screen", "scrn", 255, screen},
        {"darken", "dark", 255, [](double s, double b) { return std::min(s, b); }},
        {"lighten", "lite", 255, [](double s, double b) { return std::max(s, b); }},
        {"difference", "diff", 255, [](double s, double b) { return std::fabs(s - b); }},
        {"overlay", "over", 255, overlay},
        {"hard light", "hLit", 255, hardLight},
        {"exclusion", "smud", 255, [](double s, double b) { return s + b - 2 * s * b / 255; }},
        {"linear burn", "lbrn", 255, [](double s, double b) { return std::max(0.0, s + b - 255); }},
        {"linear dodge", "lddg", 255, [](double s, double b) { return std::min(255.0, s + b); }},
        {"subtract", "fsub", 255, [](double s, double b) { return std::max(0.0, b - s); }},
        {"colour dodge", "div ", 255,
         [](double s, double b) { return s >= 255 ? 255 : std::min(255.0, 255 * b / (255 - s)); }},
        {"colour burn", "idiv", 255,
         [](double s, double b) {
             return s <= 0 ? 0 : 255 - std::min(255.0, 255 * (255 - b) / s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer top = pixelLayer("Top", 0, 0, 2, kSource);
        top.blendKey = c.key;
        top.opacity = c.opacity;
        const Rendered r =
            render(canvas(2, 2, {pixelLayer("Background", 0, 0, 2, kBackdrop), top}));
        expectPixels(r, 2, 2, [&](int x, int y) {
            const Colour& s = kSource[size_t(y * 2 + x)];
            const Colour& b = kBackdrop[size_t(y * 2 + x)];
            return mix(b, blended(c.blend, s, b), s.a / 255 * c.opacity / 255);
        });
    }
}

TEST(RenderCases, LayerMaskHidesWhatItsValuesAndDefaultColourSay) {
    // A 2x2 rectangle of the mask; the layer covers the top three rows.
    const pb::Bytes values = {255, 192, 64, 0};
    const Colour background{20, 90, 160}, paint{200, 30, 120};
    struct Case {
        const char* name;
        int32_t top, left;
        uint8_t defaultColour;
        uint8_t flags;
    };
    const Case cases[] = {
        {"hidden beyond its rectangle", 1, 1, 0, 0},
        {"shown beyond its rectangle", 1, 1, 255, 0},
        {"rectangle above the canvas", -1, 2, 0, 0},
        {"rectangle past the layer's bottom", 2, 0, 255, 0},
        {"disabled", 1, 1, 0, kMaskDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer = pixelLayer("Masked", 0, 0, 4, std::vector<Colour>(12, paint));
        layer.maskRecord =
            pb::maskRecord(c.top, c.left, c.top + 2, c.left + 2, c.defaultColour, c.flags);
        layer.channels.emplace_back(-2, pb::rawChannel(values));
        const Rendered r = render(canvas(
            4, 4, {pixelLayer("Background", 0, 0, 4, std::vector<Colour>(16, background)), layer}));
        expectPixels(r, 4, 4, [&](int x, int y) {
            if (y >= 3)
                return background;
            const bool inside = x >= c.left && x < c.left + 2 && y >= c.top && y < c.top + 2;
            const double m = (c.flags & kMaskDisabled) ? 255
                             : inside ? values[size_t((y - c.top) * 2 + x - c.left)]
                                      : c.defaultColour;
            return mix(background, paint, m / 255);
        });
    }
}

TEST(RenderCases, ClippedLayerShowsWithinItsBase) {
    // The base covers columns 1 and 2, in part; the clipped layer the canvas.
    const Colour background{10, 100, 200};
    const std::vector<Colour> base = {
        {250, 200, 20}, {90, 40, 230, 128}, {180, 180, 60, 64}, {0, 0, 0, 0}};
    std::vector<Colour> clipped;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            clipped.push_back({40.0 + 50 * x, 60.0 + 30 * y, 230.0 - 40 * x});
    struct Case {
        const char* name;
        const char* key;
        uint8_t opacity, baseOpacity;
        uint8_t baseFlags, clippedFlags;
        Blend blend;
    };
    const Case cases[] = {
        {"normal", "norm", 255, 255, 0, 0, normal},
        {"multiply", "mul ", 255, 255, 0, 0, multiply},
        {"screen at 60%", "scrn", 153, 255, 0, 0, screen},
        {"over a base at 50%", "norm", 255, 128, 0, 0, normal},
        {"over a hidden base", "norm", 255, 255, pb::kHidden, 0, normal},
        {"hidden", "norm", 255, 255, 0, pb::kHidden, normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer baseLayer = pixelLayer("Base", 1, 0, 2, base);
        baseLayer.opacity = c.baseOpacity;
        baseLayer.flags = c.baseFlags;
        pb::Layer clippedLayer = pixelLayer("Clipped", 0, 0, 4, clipped);
        clippedLayer.blendKey = c.key;
        clippedLayer.opacity = c.opacity;
        clippedLayer.clipping = 1;
        clippedLayer.flags = c.clippedFlags;
        const Rendered r =
            render(canvas(4, 2,
                          {pixelLayer("Background", 0, 0, 4, std::vector<Colour>(8, background)),
                           baseLayer, clippedLayer}));
        expectPixels(r, 4, 2, [&](int x, int y) {
            if (x < 1 || x > 2 || c.baseFlags)
                return background;
            const Colour& under = base[size_t(y * 2 + x - 1)];
            const Colour inside =
                c.clippedFlags ? under
                               : mix(under, blended(c.blend, clipped[size_t(y * 4 + x)], under),
                                     c.opacity / 255.0);
            return mix(background, inside, under.a / 255 * c.baseOpacity / 255);
        });
    }
}

TEST(RenderCases, GroupComposesItsLayersBeforeItsOpacity) {
    // Inside the group: A over the canvas, B over its left column, H over
    // both, hidden unless the group is.
    const Colour background{30, 200, 90}, a{80, 200, 40}, b{220, 30, 150}, h{0, 0, 255};
    struct Case {
        const char* name;
        uint8_t opacity;
        uint8_t layerFlags, groupFlags;
    };
    const Case cases[] = {
        {"at 50%", 128, pb::kHidden, 0},
        {"holding a hidden layer", 255, pb::kHidden, 0},
        {"hidden, its layers shown", 255, 0, pb::kHidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer hidden = pixelLayer("H", 0, 0, 2, std::vector<Colour>(4, h));
        hidden.flags = c.layerFlags;
        pb::Layer group = pb::groupRecord("Group");
        group.opacity = c.opacity;
        group.flags = c.groupFlags;
        group.sectionBlendKey = "norm";
        const Rendered r =
            render(canvas(2, 2,
                          {pixelLayer("Background", 0, 0, 2, std::vector<Colour>(4, background)),
                           pb::divider(), pixelLayer("A", 0, 0, 2, std::vector<Colour>(4, a)),
                           pixelLayer("B", 0, 0, 1, {b, b}), hidden, group}));
        expectPixels(r, 2, 2, [&](int x, int) {
            if (c.groupFlags)
                return background;
            return mix(background, x == 0 ? b : a, c.opacity / 255.0);
        });
    }
}

TEST(RenderCases, GroupModeSaysWhatItsLayersBlendWith) {
    struct Case {
        const char* name;
        const char* groupKey;
        uint8_t opacity;
        const char* layerKey;
        Blend blend;  // of the layer onto the background, as the whole shows it
    };
    const Case cases[] = {
        // Over the group's own transparency a multiply shows the layer as it is.
        {"normal, multiply inside", "norm", 255, "mul ", normal},
        {"normal at 50%, screen inside", "norm", 128, "scrn", normal},
        {"multiply, normal inside", "mul ", 255, "norm", multiply},
        {"pass through, multiply inside", "pass", 255, "mul ", multiply},
        {"pass through at 50%, multiply inside", "pass", 128, "mul ", multiply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer = pixelLayer("Inside", 0, 0, 2, kSource);
        layer.blendKey = c.layerKey;
        pb::Layer group = pb::groupRecord("Group");
        group.blendKey = c.groupKey;
        group.sectionBlendKey = c.groupKey;
        group.opacity = c.opacity;
        const Rendered r = render(canvas(
            2, 2, {pixelLayer("Background", 0, 0, 2, kBackdrop), pb::divider(), layer, group}));
        expectPixels(r, 2, 2, [&](int x, int y) {
            const Colour& s = kSource[size_t(y * 2 + x)];
            const Colour& b = kBackdrop[size_t(y * 2 + x)];
            return mix(b, blended(c.blend, s, b), s.a / 255 * c.opacity / 255);
        });
    }
}

TEST(RenderCases, InvertChangesTheCompositeBelowAndKeepsItsCoverage) {
    // Q partly clear, P over its left column: the invert sees P over Q.
    const std::vector<Colour> q = {
        {200, 40, 90}, {30, 160, 220, 128}, {120, 10, 250, 64}, {0, 0, 0, 0}};
    const std::vector<Colour> p = {{60, 220, 130}, {250, 250, 0, 128}};
    struct Case {
        const char* name;
        uint8_t opacity;
        bool maskedToLeftColumn;
    };
    const Case cases[] = {
        {"whole", 255, false},
        {"at 50%", 128, false},
        {"masked to the left column", 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer invert = emptyRecord("Invert");
        invert.opacity = c.opacity;
        invert.blocks = {{"nvrt", {}}};
        if (c.maskedToLeftColumn) {
            invert.maskRecord = pb::maskRecord(0, 0, 2, 1, 0, 0);
            invert.channels = {{-2, pb::rawChannel({255, 255})}};
        }
        const Rendered r = render(
            canvas(2, 2, {pixelLayer("Q", 0, 0, 2, q), pixelLayer("P", 0, 0, 1, p), invert}));
        expectPixels(r, 2, 2, [&](int x, int y) {
            const Colour& under = q[size_t(y * 2 + x)];
            const Colour below = x == 0 ? over(p[size_t(y)], under) : under;
            const double m = c.maskedToLeftColumn && x != 0 ? 0 : 1;
            const Colour inverted{255 - below.r, 255 - below.g, 255 - below.b, below.a};
            return mix(below, inverted, c.opacity / 255.0 * m);
        });
    }
}

TEST(RenderCases, ColourOverlayPaintsWithinTheLayersShape) {
    const std::vector<Colour> layerPixels = {
        {200, 40, 90}, {30, 160, 220}, {120, 120, 120, 128}, {77, 77, 77, 0}};
    const Colour colour{10, 250, 130};
    struct Case {
        const char* name;
        const char* mode;
        double opacityPercent;
        bool enabled, masterSwitch;
        Blend blend;
    };
    const Case cases[] = {
        {"normal", "Nrml", 100, true, true, normal},
        {"normal at 60%", "Nrml", 60, true, true, normal},
        {"multiply", "Mltp", 100, true, true, multiply},
        {"screen at 50%", "Scrn", 50, true, true, screen},
        {"switched off", "Nrml", 100, false, true, normal},
        {"under effects switched off", "Nrml", 100, true, false, normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer = pixelLayer("Painted", 0, 0, 2, layerPixels);
        layer.blocks = {
            {"lfx2",
             effectsBlock(c.masterSwitch,
                          {{"SoFi", colourOverlay(c.enabled, c.mode, c.opacityPercent, colour)}})}};
        const Rendered r =
            render(canvas(2, 2, {pixelLayer("Background", 0, 0, 2, kBackdrop), layer}));
        expectPixels(r, 2, 2, [&](int x, int y) {
            const Colour& own = layerPixels[size_t(y * 2 + x)];
            const Colour& b = kBackdrop[size_t(y * 2 + x)];
            const Colour inside =
                c.enabled && c.masterSwitch
                    ? mix(own, blended(c.blend, colour, own), c.opacityPercent / 100)
                    : own;
            return mix(b, inside, own.a / 255);
        });
    }
}

// The editor lays colours over gradients; an overlay that cannot be drawn
// leaves the layer's others out with it, each named.
TEST(RenderCases, OverlaysLieColourOverGradientAndAreLeftOutTogether) {
    const Colour own{200, 40, 90}, colour{10, 250, 130}, gradient{240, 200, 20};
    struct Case {
        const char* name;
        double colourOpacityPercent;
        const char* gradientMode;
        Colour want;
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"colour over gradient", 100, "Nrml", colour, {}},
        {"colour at 40% over gradient", 40, "Nrml", mix(gradient, colour, 0.4), {}},
        {"a dissolving gradient", 100, "Dslv", own, {"colour overlay", "gradient overlay"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer = pixelLayer("Painted", 0, 0, 2, {own, own, own, own});
        // Stored topmost first, as the editor lists them.
        layer.blocks = {
            {"lfx2", effectsBlock(true, {{"SoFi", colourOverlay(true, "Nrml",
                                                                c.colourOpacityPercent, colour)},
                                         {"GrFl", gradientOverlay(c.gradientMode, gradient)}})}};
        const Rendered r =
            render(canvas(2, 2, {pixelLayer("Background", 0, 0, 2, kBackdrop), layer}));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_TRUE(near(r.at(x, y), c.want)) << "pixel (" << x << ", " << y << ")";
        std::vector<std::string> named;
        for (const psd::Unrendered& u : r.unrendered)
            named.push_back(u.what);
        EXPECT_EQ(named, c.named);
    }
}

TEST(RenderCases, WhatIsNotDrawnIsNamed) {
    db::Bytes bevel;
    bevel.header("ebbl", 1).key("enab").tag("bool").u8(1);
    db::Bytes bevelOff;
    bevelOff.header("ebbl", 1).key("enab").tag("bool").u8(0);
    db::Bytes satin;
    satin.header("ChFX", 1).key("enab").tag("bool").u8(1);
    db::Bytes dissolvingShadow;
    dissolvingShadow.header("IrSh", 2).key("enab").tag("bool").u8(1);
    dissolvingShadow.key("Md  ").tag("enum").key("BlnM").key("Dslv");
    struct Case {
        const char* name;
        const char* key;
        uint8_t flags;
        std::vector<std::pair<std::string, db::Bytes>> effects;
        std::vector<std::string> named;  // on the layer "Top"
    };
    const Case cases[] = {
        {"dissolve", "diss", 0, {}, {"dissolve"}},
        {"dissolve, hidden", "diss", pb::kHidden, {}, {}},
        {"bevel and emboss", "norm", 0, {{"ebbl", bevel}}, {"bevel and emboss"}},
        {"bevel and emboss switched off", "norm", 0, {{"ebbl", bevelOff}}, {}},
        // Named in the order the kinds are known, whatever the block's.
        {"satin and a dissolving inner shadow",
         "norm",
         0,
         {{"ChFX", satin}, {"IrSh", dissolvingShadow}},
         {"inner shadow", "satin"}},
        // Grown further than the engine grows a shape.
        {"a drop shadow spread 40 pixels",
         "norm",
         0,
         {{"DrSh", blackShadow("DrSh", 40, 100)}},
         {"drop shadow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer top = pixelLayer("Top", 0, 0, 2, kSource);
        top.blendKey = c.key;
        top.flags = c.flags;
        if (!c.effects.empty())
            top.blocks = {{"lfx2", effectsBlock(true, c.effects)}};
        const pb::Bytes bytes =
            pb::build(canvas(2, 2, {pixelLayer("Background", 0, 0, 2, kBackdrop), top})).bytes;
        const auto doc = psd::Document::openMemory(bytes.data(), bytes.size());
        const std::vector<psd::Unrendered> found = psd::unrenderedIn(*doc, psd::RenderScope{});
        std::vector<std::string> named;
        for (const psd::Unrendered& u : found) {
            EXPECT_EQ(u.layer, "Top") << u.what;
            named.push_back(u.what);
        }
        EXPECT_EQ(named, c.named);
    }
}

// The editor's Gaussian for a shadow of `size` pixels, as the blur the
// engine fits to it (0.43 of the size, never below 0.3), sampled and
// summed to one.
std::vector<double> shadowKernel(double size) {
    const double sigma = std::max(0.43 * size, 0.3);
    const int reach = int(std::ceil(4 * sigma));
    std::vector<double> w;
    double sum = 0;
    for (int k = -reach; k <= reach; ++k)
        sum += w.emplace_back(std::exp(-k * k / (2 * sigma * sigma)));
    for (double& v : w)
        v /= sum;
    return w;
}

// `covered(x, y)` (0-1) blurred by the kernel, at (x, y).
double blurredAt(const std::function<double(int, int)>& covered, const std::vector<double>& w,
                 int x, int y) {
    const int reach = int(w.size() / 2);
    double sum = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            sum += covered(x + dx, y + dy) * w[size_t(dx + reach)] * w[size_t(dy + reach)];
    return sum;
}

// A shape grown by `grow` pixels: a pixel d from the nearest covered one
// (centre to centre) is covered clamp(grow + 1 - d, 0, 1); not grown, the
// shape itself.
std::function<double(int, int)> grownBy(double grow, std::function<bool(int, int)> inShape) {
    return [=](int x, int y) {
        if (inShape(x, y))
            return 1.0;
        if (!(grow > 0))
            return 0.0;
        const int reach = int(grow) + 1;
        double best = 0;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (inShape(x + dx, y + dy))
                    best = std::max(best, std::clamp(grow + 1 - std::hypot(dx, dy), 0.0, 1.0));
        return best;
    };
}

// Spread grows the shape by spread x size before the blur takes what is
// left of the size; choke grows what lies beyond the shape into it alike.
// Glows as shadows.
TEST(RenderCases, SpreadAndChokeGrowTheShapeBeforeTheBlur) {
    constexpr int kSide = 17;
    const Colour white{255, 255, 255}, red{255, 0, 0};
    struct Case {
        const char* name;
        const char* classId;
        double size, spread;
    };
    const Case cases[] = {
        {"drop shadow, all spread: a hard disc", "DrSh", 4, 100},
        {"drop shadow, half spread", "DrSh", 4, 50},
        {"drop shadow, no spread", "DrSh", 4, 0},
        {"inner shadow, all choke: a hard band", "IrSh", 3, 100},
        {"inner shadow, a third choke", "IrSh", 3, 33},
        {"inner shadow, no choke", "IrSh", 3, 0},
        {"outer glow, half spread", "OrGl", 4, 50},
        {"inner glow, all choke", "IrGl", 3, 100},
        {"inner glow, half choke", "IrGl", 4, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool inner = std::string(c.classId) == "IrSh" || std::string(c.classId) == "IrGl";
        // Outside: one pixel in the middle; inside: a square of 11.
        const int from = inner ? 3 : 8, side = inner ? 11 : 1;
        auto inLayer = [=](int x, int y) {
            return x >= from && x < from + side && y >= from && y < from + side;
        };
        pb::Layer top =
            pixelLayer("Top", from, from, side, std::vector<Colour>(size_t(side * side), red));
        top.blocks = {
            {"lfx2", effectsBlock(true, {{c.classId, blackShadow(c.classId, c.size, c.spread)}})}};
        const Rendered r =
            render(canvas(kSide, kSide,
                          {pixelLayer("Background", 0, 0, kSide,
                                      std::vector<Colour>(size_t(kSide * kSide), white)),
                           top}));
        ASSERT_EQ(r.width, kSide);
        EXPECT_TRUE(r.unrendered.empty()) << describe(r.unrendered);
        const double grow = c.size * c.spread / 100;
        const std::vector<double> w = shadowKernel(c.size - grow);
        const auto shape = inner ? grownBy(grow, [=](int x, int y) { return !inLayer(x, y); })
                                 : grownBy(grow, inLayer);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                if (inLayer(x, y) == !inner)
                    continue;  // the layer hides the drop shadow; the inner one is within it
                const double shade = blurredAt(shape, w, x, y);
                const Colour under = inner ? red : white;
                const Colour want{under.r * (1 - shade), under.g * (1 - shade),
                                  under.b * (1 - shade)};
                const Colour got = r.at(x, y);
                EXPECT_NEAR(got.r, want.r, 2.0) << "pixel (" << x << ", " << y << ")";
                EXPECT_NEAR(got.g, want.g, 2.0) << "pixel (" << x << ", " << y << ")";
            }
    }
}

// The natural cubic spline through three points, at x between the first
// two: y0 and y1 mixed, bent by the second derivative at the middle one.
double splineThrough(const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2, double x) {
    const double h1 = p1.in - p0.in, h2 = p2.in - p1.in;
    const double m1 = 3 * ((p2.out - p1.out) / h2 - (p1.out - p0.out) / h1) / (h1 + h2);
    const double b = (x - p0.in) / h1, a = 1 - b;
    return a * p0.out + b * p1.out + (b * b * b - b) * m1 * h1 * h1 / 6;
}

// A contour maps the blurred shape's coverage: a layer covered `alpha`
// throughout casts a shadow covered contour(alpha) where it falls clear.
TEST(RenderCases, ShadowContoursMapTheBlurredCoverage) {
    const Colour white{255, 255, 255};
    const CurvePoint low{0, 0}, high{255, 255};
    struct Case {
        const char* name;
        std::vector<CurvePoint> curve;
        double alpha;
        double covered;  // what the contour makes of alpha, 0-255
    };
    const CurvePoint corner{64, 200, true}, smooth{64, 200, false};
    const Case cases[] = {
        {"straight", {}, 64, 64},
        {"inverted", {{0, 255}, {255, 0}}, 64, 191},
        {"inverted, a quarter", {{0, 255}, {255, 0}}, 192, 63},
        {"through a corner, at it", {low, corner, high}, 64, 200},
        {"through a corner: straight either side", {low, corner, high}, 32, 100},
        {"through a corner: straight beyond it", {low, corner, high}, 160, 200 + 55.0 * 96 / 191},
        {"smooth, at its point", {low, smooth, high}, 64, 200},
        {"smooth: a spline through its points",
         {low, smooth, high},
         32,
         splineThrough(low, smooth, high, 32)},
        {"points out of order", {high, corner, low}, 32, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Colour layerColour{255, 0, 0, c.alpha};
        pb::Layer top = pixelLayer("Top", 1, 1, 6, std::vector<Colour>(36, layerColour));
        // Cast 8 pixels right, clear of the layer.
        top.blocks = {
            {"lfx2", effectsBlock(true, {{"DrSh", blackShadow("DrSh", 0, 0, 8, 180, c.curve)}})}};
        const Rendered r = render(canvas(
            20, 8, {pixelLayer("Background", 0, 0, 20, std::vector<Colour>(160, white)), top}));
        ASSERT_EQ(r.width, 20);
        EXPECT_TRUE(r.unrendered.empty()) << describe(r.unrendered);
        const double want = 255 - c.covered;
        for (int y = 2; y < 6; ++y)
            for (int x = 10; x < 14; ++x)
                EXPECT_NEAR(r.at(x, y).r, want, 1.5) << "pixel (" << x << ", " << y << ")";
    }
}

}  // namespace
