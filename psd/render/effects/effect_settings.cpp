/*
 * Turns the effect settings stored with a layer into the plain values its shadows and glows are
 * drawn from. effectsOf picks a block, parses it and honours its master switch; enabledOf then
 * lists the descriptors of one kind, and shadowFrom or glowFrom fills a DropShadow from one of
 * them. Both read the colour through readPaint and the spread, blur and contour through shapeOf,
 * and throw where a setting cannot be drawn. The pointers enabledOf returns lead into the
 * descriptor it was given, which has to outlive them.
 */
#include "psd/render/effects/effect_settings.h"

#include "psd/big_endian.h"
#include "psd/read/mask_feather.h"
#include "psd/render/spline_table.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace psd {
namespace {

// The first 'Lefx' or 'lmfx' in the record's order ends the search. An 'lfx2' is merely
// remembered, so it is used when neither of the others follows it; null means the record has none
// of the three.
const BlockRef* effectsBlock(const LayerRecord& record) {
    const BlockRef* found = nullptr;
    for (const BlockRef& block : record.blocks) {
        // A comp's effects stand in for the stored ones; 'lmfx' holds every
        // effect, several of a kind included.
        if (block.key == "Lefx" || block.key == "lmfx")
            return &block;
        if (block.key == "lfx2" && !found)
            found = &block;
    }
    return found;
}

// The editor's shadow "size" against the Gaussian that draws it, fitted on
// its stored pictures.
constexpr double kShadowBlurPerSize = 0.43;

// The widest spread or choke the engine grows a shape by, in pixels: each
// grown pixel looks at every pixel this near.
constexpr double kMaxGrow = 32;

// A shadow's or glow's blur, spread and contour from its stored settings.
void shapeOf(const LayerRecord& record, const Descriptor& d, const std::string& what,
             DropShadow& shadow) {
    if (d.number("Nose", 0) > 0)
        throw Unsupported(what + " with noise");
    // Splits the size first, since the growth and the blur are each checked against a limit of
    // their own.
    const SpreadSize split = spreadSize(d.number("blur", 0), d.number("Ckmt", 0));
    if (split.grow > kMaxGrow)
        throw Unsupported(what + " spread this far");
    shadow.grow = split.grow;
    if (auto contour = contourOf(d, what)) {
        shadow.contoured = true;
        shadow.contour = *contour;
    }
    // A hard shadow still goes through the blur, as good as unblurred.
    shadow.blur = std::max(split.blur * kShadowBlurPerSize, 0.3);
    // Growing widens the shape on both sides, with a pixel to spare on each: a growth of 3.5 adds
    // 2 * (3 + 1) = 8 columns to the width that the blur is checked against.
    const int64_t reach = split.grow > 0 ? 2 * (int64_t(split.grow) + 1) : 0;
    if (!drawsFeather(shadow.blur, int64_t(record.bounds.width()) + reach))
        throw Unsupported(what + " this wide");
}

// Where a shadow falls from its light: away from it by its distance.
void fallAway(const DocumentData& doc, const Descriptor& d, DropShadow& shadow) {
    // The angle is in degrees, counter-clockwise from the right, and says where the light is. Rows
    // count downwards, so x is negated and y is not: at 120 degrees and a distance of 10, dx is 5
    // and dy is 9, down and to the right.
    const double angle = (d.boolean("uglg", true) ? doc.globalLightAngle : d.number("lagl", 120)) *
                         std::numbers::pi / 180.0;
    const double distance = std::clamp(d.number("Dstn", 0), 0.0, 30000.0);
    shadow.dx = int32_t(std::lround(-distance * std::cos(angle)));
    shadow.dy = int32_t(std::lround(distance * std::sin(angle)));
}

}  // namespace

// The two parts add up to the clamped size: 20 pixels at 25 percent grow the shape by 5 and leave
// 15 to blur. A size or spread that is not finite counts as 0, so the results are finite and not
// negative.
SpreadSize spreadSize(double size, double spreadPercent) {
    size = std::isfinite(size) ? std::clamp(size, 0.0, 1e6) : 0.0;
    const double spread =
        std::isfinite(spreadPercent) ? std::clamp(spreadPercent, 0.0, 100.0) / 100.0 : 0.0;
    return SpreadSize{size * spread, size * (1.0 - spread)};
}

// Checks, clamps and sorts the points, draws one spline for each run between corners, and rounds
// the joined curve to bytes. Inputs before the first point or after the last take their values
// from the first or last run's spline table.
std::array<uint8_t, 256> contourTable(std::vector<ContourPoint> points) {
    if (points.size() < 2 || points.size() > kMaxContourPoints)
        throw Error("a contour of " + std::to_string(points.size()) + " points");
    for (ContourPoint& p : points) {
        // Checked before the sort, because a NaN would break the ordering it relies on, and
        // clamping would let it through.
        if (!std::isfinite(p.in) || !std::isfinite(p.out))
            throw Error("a contour point not a number");
        p.in = std::clamp(p.in, 0.0, 255.0);
        p.out = std::clamp(p.out, 0.0, 255.0);
    }
    // Stable, so that points with the same input keep their stored order.
    std::stable_sort(points.begin(), points.end(),
                     [](const ContourPoint& a, const ContourPoint& b) { return a.in < b.in; });
    // Each run from corner to corner is its own smooth curve; the ends are
    // corners alike.
    std::array<float, 256> curve{};
    size_t from = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        // A run ends at a corner or at the last point; smooth points in between are gathered into
        // it.
        if (!points[i].corner && i + 1 < points.size())
            continue;
        std::vector<std::pair<float, float>> run;
        for (size_t k = from; k <= i; ++k)
            run.emplace_back(float(points[k].in), float(points[k].out));
        const std::array<float, 256> part = splineTable(std::move(run));
        // Rounding inwards at corners leaves no input unset: a corner at 100.5 ends one run at 100
        // and starts the next at 101. One at exactly 128 is written by both runs, and the later
        // one stands.
        const int lo = from == 0 ? 0 : int(std::ceil(points[from].in));
        const int hi = i + 1 == points.size() ? 255 : int(std::floor(points[i].in));
        for (int x = lo; x <= hi; ++x)
            curve[size_t(x)] = part[size_t(x)];
        // The corner belongs to both runs, ending this one and starting the next.
        from = i;
    }
    std::array<uint8_t, 256> table{};
    // Clamped before the cast, since a value outside 0..255 would not fit a byte.
    for (size_t x = 0; x < 256; ++x)
        table[x] = uint8_t(std::lround(std::clamp(curve[x], 0.0f, 255.0f)));
    return table;
}

std::optional<std::array<uint8_t, 256>> contourOf(const Descriptor& d, const std::string& what) {
    const Descriptor* contour = d.object("TrnS");
    if (!contour)
        return std::nullopt;
    const std::vector<DescriptorValue>* stored = contour->list("Crv ");
    if (!stored)
        return std::nullopt;
    // Tested before the points are copied, so a damaged count cannot make the reserve below large.
    if (stored->size() > kMaxContourPoints)
        throw Error(what + ": a contour of " + std::to_string(stored->size()) + " points");
    std::vector<ContourPoint> points;
    points.reserve(stored->size());
    for (const DescriptorValue& value : *stored) {
        const Descriptor* point = value.asObject();
        if (!point || !point->find("Hrzn") || !point->find("Vrtc"))
            throw Error(what + ": a contour point without its place");
        // 'Cnty' (continuity) false marks a corner.
        points.push_back(
            {point->number("Hrzn", 0), point->number("Vrtc", 0), !point->boolean("Cnty", true)});
    }
    const std::array<uint8_t, 256> table = contourTable(std::move(points));
    // A table that maps each value to itself changes nothing, so it is reported as no contour and
    // shapeOf leaves `contoured` false.
    for (size_t x = 0; x < 256; ++x)
        if (table[x] != x)
            return table;
    return std::nullopt;
}

Descriptor effectsDescriptor(const DocumentData& doc, const BlockRef& block) {
    if (block.key == "Lefx") {
        ByteReader in(doc.bytes + block.offset, block.length, "layer comp's effects");
        return readDescriptor(in);
    }
    // Room for both four-byte versions; it also keeps the subtraction below from wrapping round.
    if (block.length < 8)
        throw Error("layer effects: a block of " + std::to_string(block.length) + " bytes");
    // An effects version of its own comes before the descriptor's.
    return readVersionedDescriptor(doc.bytes + block.offset + 4, size_t(block.length - 4));
}

std::optional<Descriptor> effectsOf(const DocumentData& doc, const LayerRecord& record) {
    const BlockRef* block = effectsBlock(record);
    if (!block)
        return std::nullopt;
    Descriptor effects = effectsDescriptor(doc, *block);
    // A missing switch counts as on. Switched off gives the same empty result as having no block,
    // not an error.
    if (!effects.boolean("masterFXSwitch", true))
        return std::nullopt;
    return effects;
}

// Collects the single effect and then the list, and walks them backwards: a list of A, B, C comes
// out as C, B, A, with the single one last. Values that are not objects are passed over, and an
// effect without 'enab' counts as off.
std::vector<const Descriptor*> enabledOf(const Descriptor& effects, const char* single,
                                         const char* many) {
    std::vector<const Descriptor*> stored;
    if (const DescriptorValue* one = single ? effects.find(single) : nullptr)
        stored.push_back(one->asObject());
    if (const std::vector<DescriptorValue>* list = many ? effects.list(many) : nullptr)
        for (const DescriptorValue& value : *list)
            stored.push_back(value.asObject());
    std::vector<const Descriptor*> enabled;
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        if (*it && (*it)->boolean("enab", false))
            enabled.push_back(*it);
    return enabled;
}

// Names are compared whole, so the padding spaces of the four-character keys matter. Dissolve is
// recognised here and turned down by readPaint.
BlendMode effectMode(const std::string& name) {
    static const std::pair<const char*, BlendMode> kNames[] = {
        {"Nrml", BlendMode::Normal},
        {"Dslv", BlendMode::Dissolve},
        {"Drkn", BlendMode::Darken},
        {"Mltp", BlendMode::Multiply},
        {"CBrn", BlendMode::ColorBurn},
        {"linearBurn", BlendMode::LinearBurn},
        {"darkerColor", BlendMode::DarkerColor},
        {"Lghn", BlendMode::Lighten},
        {"Scrn", BlendMode::Screen},
        {"CDdg", BlendMode::ColorDodge},
        {"linearDodge", BlendMode::LinearDodge},
        {"lighterColor", BlendMode::LighterColor},
        {"Ovrl", BlendMode::Overlay},
        {"SftL", BlendMode::SoftLight},
        {"HrdL", BlendMode::HardLight},
        {"vividLight", BlendMode::VividLight},
        {"linearLight", BlendMode::LinearLight},
        {"pinLight", BlendMode::PinLight},
        {"hardMix", BlendMode::HardMix},
        {"Dfrn", BlendMode::Difference},
        {"Xclu", BlendMode::Exclusion},
        {"blendSubtraction", BlendMode::Subtract},
        {"blendDivide", BlendMode::Divide},
        {"H   ", BlendMode::Hue},
        {"Strt", BlendMode::Saturation},
        {"Clr ", BlendMode::Color},
        {"Lmns", BlendMode::Luminosity},
    };
    for (const auto& [key, mode] : kNames)
        if (name == key)
            return mode;
    // Dissolve's noise is the editor's own; an unknown name is not guessed.
    throw Unsupported("an effect's blend mode '" + name + "'");
}

// Multiply at 75 percent stands in for a mode or opacity not stored. The gain stays at 1, so the
// contour sees the blurred coverage as it is.
DropShadow shadowFrom(const DocumentData& doc, const LayerRecord& record, const Descriptor& d,
                      const std::string& what) {
    DropShadow shadow;
    readPaint(d, what, "Mltp", 75, shadow);
    shapeOf(record, d, "a " + what, shadow);
    fallAway(doc, d, shadow);
    return shadow;
}

// A glow's range: the part of the blurred edge its contour spans, fitted on
// the editor's softer glows as the blurred shape scaled by 1 / range.
DropShadow glowFrom(const LayerRecord& record, const Descriptor& d, const std::string& what) {
    // dx and dy keep their zeros, which is what leaves a glow where the layer lies.
    DropShadow glow;
    if (d.find("Grad"))
        throw Unsupported("a glow in a gradient");
    readPaint(d, what, "Scrn", 75, glow);
    const std::string technique = d.enumValue("GlwT");
    // A missing technique or source is accepted as the kind that can be drawn.
    if (!technique.empty() && technique != "SfBL")
        throw Unsupported("a precise " + what);
    const std::string source = d.enumValue("glwS");
    if (!source.empty() && source != "SrcE")
        throw Unsupported("an inner glow from the centre");
    shapeOf(record, d, "a " + what, glow);
    const double range = d.number("Inpr", 50) / 100.0;
    // Written as a negation so that NaN is refused too, before the division below.
    if (!(range > 0.0))
        throw Unsupported("a glow of no range");
    // A range of 50 percent gives a gain of 2, so a blurred coverage of 100 becomes 200 and 128 or
    // more becomes full. Ranges above 100 percent count as 100, so the gain never falls below 1.
    glow.gain = float(1.0 / std::min(range, 1.0));
    return glow;
}

// The first byte of the first 'infx' block that is not empty decides; without one the answer is
// false.
bool blendsInteriorAsGroup(const DocumentData& doc, const LayerRecord& record) {
    for (const BlockRef& block : record.blocks)
        if (block.key == "infx" && block.length >= 1)
            return doc.bytes[block.offset] != 0;
    return false;
}

}  // namespace psd
