/*
 * Turns a layer's effects descriptor into plain shadow, stroke and overlay values. The readers of
 * effect kinds go through effectsOfKind, which finds and parses the block, honours the master
 * switch, picks the enabled entries from the lowest up and hands each to a function that reads one
 * effect. A setting that is not drawn throws Unsupported, so one such effect fails the whole call
 * instead of dropping out of the list. Nothing is cached: each call parses the block again.
 * shapeStrokeOf and blendsInteriorAsGroup read blocks of their own, outside this path and its
 * master switch.
 */
#include "psd/render/layer_effects.h"

#include "psd/big_endian.h"
#include "psd/read/descriptor.h"
#include "psd/read/descriptor_color.h"
#include "psd/read/mask_feather.h"
#include "psd/render/fill.h"
#include "psd/render/patterns.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

namespace psd {
namespace {

// The blend modes as an effect's descriptor names them.
BlendMode effectMode(const std::string& name) {
    // Names are compared whole, so the padding spaces in "H   " and "Clr " are part of the key.
    // Dissolve is listed although no caller draws it, which lets each caller refuse it in words
    // that name its own effect.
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

const BlockRef* effectsBlock(const LayerRecord& record) {
    const BlockRef* found = nullptr;
    for (const BlockRef& block : record.blocks) {
        // A comp's effects stand in for the stored ones; 'lmfx' holds every
        // effect, several of a kind included.
        if (block.key == "Lefx" || block.key == "lmfx")
            return &block;
        // Held back as a fallback, because a 'Lefx' or 'lmfx' may still follow it in the list.
        // Between those two, the one stored first wins.
        if (block.key == "lfx2" && !found)
            found = &block;
    }
    return found;
}

// What every effect of one colour stores: its mode, colour and opacity,
// with the editor's defaults for the kind.
template <typename Effect>
void readPaint(const Descriptor& d, const std::string& what, const char* defaultMode,
               double defaultOpacity, Effect& effect) {
    // An empty answer means the descriptor names no mode, and the default for the kind of effect
    // applies.
    const std::string mode = d.enumValue("Md  ");
    effect.mode = effectMode(mode.empty() ? defaultMode : mode);
    if (effect.mode == BlendMode::Dissolve)
        throw Unsupported("a dissolving " + what);
    const Descriptor* colour = d.object("Clr ");
    // A missing colour counts as damaged data, hence Error and not Unsupported. Glows in a
    // gradient are therefore turned away before they get here.
    if (!colour)
        throw Error(what + ": no colour");
    descriptorColor(*colour, effect.rgb);
    // Stored in percent: 75 becomes 0.75, and anything outside 0 to 100 is held to the nearer end.
    effect.opacity = std::clamp(float(d.number("Opct", defaultOpacity)) / 100.0f, 0.0f, 1.0f);
}

Overlay colourOverlayFrom(const Descriptor& d) {
    Overlay overlay;
    readPaint(d, "colour overlay", "Nrml", 100, overlay);
    return overlay;
}

// What a gradient or pattern overlay stores beside its paint.
Overlay paintedOverlayFrom(const Descriptor& d, const std::string& what) {
    // Does the work of readPaint without asking for a 'Clr ', which readPaint insists on. The
    // colour keeps its default, so the caller has to set `paint`.
    Overlay overlay;
    const std::string mode = d.enumValue("Md  ");
    overlay.mode = effectMode(mode.empty() ? "Nrml" : mode);
    if (overlay.mode == BlendMode::Dissolve)
        throw Unsupported("a dissolving " + what);
    overlay.opacity = std::clamp(float(d.number("Opct", 100)) / 100.0f, 0.0f, 1.0f);
    return overlay;
}

Overlay patternOverlayFrom(const DocumentData& doc, const FillBox& layerBox, const Descriptor& d) {
    Overlay overlay = paintedOverlayFrom(d, "pattern overlay");
    overlay.paint = patternFill(doc, d, layerBox);
    return overlay;
}

Overlay gradientOverlayFrom(const DocumentData& doc, const FillBox& layerBox, const Descriptor& d) {
    Overlay overlay = paintedOverlayFrom(d, "gradient overlay");
    overlay.paint =
        gradientFill(d, layerBox, FillBox{0, 0, int32_t(doc.width), int32_t(doc.height)});
    return overlay;
}

// The effects descriptor of a record, or none; null when effects are off.
std::optional<Descriptor> effectsOf(const DocumentData& doc, const LayerRecord& record) {
    const BlockRef* block = effectsBlock(record);
    if (!block)
        return std::nullopt;
    Descriptor effects = effectsDescriptor(doc, *block);
    // A descriptor without the switch counts as switched on.
    if (!effects.boolean("masterFXSwitch", true))
        return std::nullopt;
    return effects;
}

// The enabled effects stored under `single` and `many`, lowest first (the
// editor lists the topmost first).
std::vector<const Descriptor*> enabledOf(const Descriptor& effects, const char* single,
                                         const char* many) {
    // The pointers returned lead into `effects`, which must outlive them. With A under `single`
    // and B, C under `many`, the stored order is A, B, C and the result C, B, A; if B is off, it
    // is C, A.
    std::vector<const Descriptor*> stored;
    if (const DescriptorValue* one = effects.find(single))
        stored.push_back(one->asObject());
    if (const std::vector<DescriptorValue>* list = effects.list(many))
        for (const DescriptorValue& value : *list)
            stored.push_back(value.asObject());
    std::vector<const Descriptor*> enabled;
    // An entry that is not an object is null here and is skipped, and one without 'enab' counts as
    // off.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        if (*it && (*it)->boolean("enab", false))
            enabled.push_back(*it);
    return enabled;
}

// The editor's shadow "size" against the Gaussian that draws it, fitted on
// its stored pictures.
constexpr double kShadowBlurPerSize = 0.43;

// A shadow's or glow's blur from its stored size, when it is drawn as a
// plain blurred shape: no spread, no noise, a straight contour.
double blurOf(const LayerRecord& record, const Descriptor& d, const std::string& what) {
    // `what` only words the messages. Spread and noise are refused up front because the result is
    // a single blur width, which cannot express them.
    if (d.number("Ckmt", 0) > 0 || d.number("Nose", 0) > 0)
        throw Unsupported(what + " with spread or noise");
    if (const Descriptor* contour = d.object("TrnS")) {
        const std::vector<DescriptorValue>* points = contour->list("Crv ");
        // Straight means no point list at all, or exactly two points whose 'Vrtc' values are 0 and
        // then 255; a missing value counts as the expected one.
        const bool straight =
            !points || (points->size() == 2 && (*points)[0].asObject() && (*points)[1].asObject() &&
                        (*points)[0].asObject()->number("Vrtc", 0) == 0 &&
                        (*points)[1].asObject()->number("Vrtc", 255) == 255);
        if (!straight)
            throw Unsupported(what + "'s contour");
    }
    const double size = std::max(0.0, d.number("blur", 0));
    // A hard shadow still goes through the blur, as good as unblurred.
    const double blur = std::max(size * kShadowBlurPerSize, 0.3);
    // The layer's width goes into the test too, so the same blur may be accepted on one layer and
    // refused on another.
    if (!drawsFeather(blur, record.bounds.width()))
        throw Unsupported(what + " this wide");
    return blur;
}

// Where a shadow falls from its light: away from it by its distance.
void fallAway(const DocumentData& doc, const Descriptor& d, DropShadow& shadow) {
    // Without 'uglg' the document's global light applies, and a layer angle that is needed but
    // missing counts as 120 degrees. The product turns degrees into radians.
    const double angle = (d.boolean("uglg", true) ? doc.globalLightAngle : d.number("lagl", 120)) *
                         std::numbers::pi / 180.0;
    // The clamp also keeps both offsets well within int32_t.
    const double distance = std::clamp(d.number("Dstn", 0), 0.0, 30000.0);
    // Rows count downwards, so a light at 120 degrees, up and to the left, with a distance of 10
    // gives dx 5 and dy 9: the shadow falls down and to the right.
    shadow.dx = int32_t(std::lround(-distance * std::cos(angle)));
    shadow.dy = int32_t(std::lround(distance * std::sin(angle)));
}

DropShadow shadowFrom(const DocumentData& doc, const LayerRecord& record, const Descriptor& d,
                      const std::string& what) {
    // Serves drop and inner shadows alike; gain stays at 1, as only glows have a range.
    DropShadow shadow;
    readPaint(d, what, "Mltp", 75, shadow);
    shadow.blur = blurOf(record, d, "a " + what);
    fallAway(doc, d, shadow);
    return shadow;
}

// A glow's range: the part of the blurred edge its contour spans, fitted on
// the editor's softer glows as the blurred shape scaled by 1 / range.
DropShadow glowFrom(const LayerRecord& record, const Descriptor& d, const std::string& what) {
    DropShadow glow;
    // Has to come before readPaint, which would report a glow without a 'Clr ' as damaged data.
    if (d.find("Grad"))
        throw Unsupported("a glow in a gradient");
    readPaint(d, what, "Scrn", 75, glow);
    // An absent technique or source passes as the softer, edge-based glow, the only sort the blur
    // below can draw.
    const std::string technique = d.enumValue("GlwT");
    if (!technique.empty() && technique != "SfBL")
        throw Unsupported("a precise " + what);
    const std::string source = d.enumValue("glwS");
    if (!source.empty() && source != "SrcE")
        throw Unsupported("an inner glow from the centre");
    glow.blur = blurOf(record, d, "a " + what);
    const double range = d.number("Inpr", 50) / 100.0;
    // Written as a negated comparison so that NaN is refused along with zero and negatives, before
    // the division.
    if (!(range > 0.0))
        throw Unsupported("a glow of no range");
    // A range of 50 gives a gain of 2 and one of 25 a gain of 4; 100 or more leaves the shape as
    // it is. dx and dy keep their zeros, since a glow lies where the layer does.
    glow.gain = float(1.0 / std::min(range, 1.0));
    return glow;
}

Stroke strokeFrom(const DocumentData& doc, const FillBox& pixelBox, const FillBox& patternBox,
                  const Descriptor& d) {
    Stroke stroke;
    readPaint(d, "stroke", "Nrml", 100, stroke);
    // An empty position or 'OutF' matches no assignment below and keeps the Outside that Stroke
    // starts with.
    const std::string position = d.enumValue("Styl");
    if (position == "InsF")
        stroke.position = StrokePosition::Inside;
    else if (position == "CtrF")
        stroke.position = StrokePosition::Centre;
    else if (!position.empty() && position != "OutF")
        throw Unsupported("a stroke placed '" + position + "'");
    if (d.boolean("overprint", false))
        throw Unsupported("an overprinting stroke");
    stroke.size = d.number("Sz  ", 3);
    // The negated test refuses NaN as well as zero and negative sizes.
    if (!(stroke.size > 0) || stroke.size > kMaxDrawnStroke)
        throw Unsupported("a stroke this wide");
    // When this is empty or 'SClr', stroke.paint stays null, and that tells whoever draws the
    // stroke to use the colour readPaint stored.
    const std::string paint = d.enumValue("PntT");
    if (paint == "GrFl") {
        if (stroke.position != StrokePosition::Outside)
            throw Unsupported("a gradient stroke inside or centred");
        // Fitted on the editor's outside strokes: the gradient spans the
        // pixels' rectangle grown by a pixel less than the stroke.
        const int32_t grow = std::max(int32_t(std::lround(stroke.size)) - 1, 0);
        const FillBox box{pixelBox.left - grow, pixelBox.top - grow, pixelBox.width + 2 * grow,
                          pixelBox.height + 2 * grow};
        stroke.paint = gradientFill(d, box, FillBox{0, 0, int32_t(doc.width), int32_t(doc.height)});
    } else if (paint == "Ptrn") {
        stroke.paint = patternFill(doc, d, patternBox);
    } else if (!paint.empty() && paint != "SClr") {
        throw Unsupported("a stroke painted '" + paint + "'");
    }
    return stroke;
}

}  // namespace

namespace {

// The record's enabled effects of one kind, each read by `read`, lowest first.
template <typename Read>
auto effectsOfKind(const DocumentData& doc, const LayerRecord& record, const char* single,
                   const char* many, Read read) {
    // The element type is whatever `read` returns, so one template yields shadows, strokes and
    // overlays. No effects block, or effects switched off, gives an empty list.
    std::vector<decltype(read(std::declval<const Descriptor&>()))> found;
    // `effects` owns the descriptors that the loop's pointers lead to, so `read` must copy
    // whatever its result keeps.
    if (const std::optional<Descriptor> effects = effectsOf(doc, record))
        for (const Descriptor* d : enabledOf(*effects, single, many))
            found.push_back(read(*d));
    return found;
}

}  // namespace

Descriptor effectsDescriptor(const DocumentData& doc, const BlockRef& block) {
    // This block holds a bare descriptor with no version ahead of it, so it goes to readDescriptor
    // and not to readVersionedDescriptor.
    if (block.key == "Lefx") {
        ByteReader in(doc.bytes + block.offset, block.length, "layer comp's effects");
        return readDescriptor(in);
    }
    // Tested before the subtraction below, which therefore leaves at least 4 bytes for the
    // descriptor's version.
    if (block.length < 8)
        throw Error("layer effects: a block of " + std::to_string(block.length) + " bytes");
    // An effects version of its own comes before the descriptor's.
    return readVersionedDescriptor(doc.bytes + block.offset + 4, size_t(block.length - 4));
}

std::vector<DropShadow> dropShadowsOf(const DocumentData& doc, const LayerRecord& record) {
    return effectsOfKind(doc, record, "DrSh", "dropShadowMulti", [&](const Descriptor& d) {
        return shadowFrom(doc, record, d, "drop shadow");
    });
}

std::vector<DropShadow> innerShadowsOf(const DocumentData& doc, const LayerRecord& record) {
    return effectsOfKind(doc, record, "IrSh", "innerShadowMulti", [&](const Descriptor& d) {
        return shadowFrom(doc, record, d, "inner shadow");
    });
}

// glowFrom takes no document, unlike shadowFrom, because no light direction enters into a glow.
std::vector<DropShadow> innerGlowsOf(const DocumentData& doc, const LayerRecord& record) {
    return effectsOfKind(doc, record, "IrGl", "innerGlowMulti",
                         [&](const Descriptor& d) { return glowFrom(record, d, "inner glow"); });
}

std::vector<DropShadow> outerGlowsOf(const DocumentData& doc, const LayerRecord& record) {
    return effectsOfKind(doc, record, "OrGl", "outerGlowMulti",
                         [&](const Descriptor& d) { return glowFrom(record, d, "outer glow"); });
}

std::optional<Stroke> shapeStrokeOf(const DocumentData& doc, const LayerRecord& record) {
    const auto block = std::find_if(record.blocks.begin(), record.blocks.end(),
                                    [](const BlockRef& b) { return b.key == "vstk"; });
    if (block == record.blocks.end())
        return std::nullopt;
    const Descriptor d = readVersionedDescriptor(doc.bytes + block->offset, size_t(block->length));
    // A 'vstk' block that does not say whether its stroke is enabled counts as having one.
    if (!d.boolean("strokeEnabled", true))
        return std::nullopt;
    Stroke stroke;
    // A shape's stroke is centred when nothing is stored, whereas a stroke effect lies outside.
    // Centre must therefore be set explicitly, since Stroke starts as Outside.
    const std::string alignment = d.enumValue("strokeStyleLineAlignment");
    if (alignment == "strokeStyleAlignInside")
        stroke.position = StrokePosition::Inside;
    else if (alignment == "strokeStyleAlignOutside")
        stroke.position = StrokePosition::Outside;
    else if (alignment.empty() || alignment == "strokeStyleAlignCenter")
        stroke.position = StrokePosition::Centre;
    else
        throw Unsupported("a shape's stroke placed '" + alignment + "'");
    const std::string mode = d.enumValue("strokeStyleBlendMode");
    stroke.mode = effectMode(mode.empty() ? "Nrml" : mode);
    if (stroke.mode == BlendMode::Dissolve)
        throw Unsupported("a dissolving shape stroke");
    stroke.opacity = std::clamp(float(d.number("strokeStyleOpacity", 100)) / 100.0f, 0.0f, 1.0f);
    if (const auto* dashes = d.list("strokeStyleLineDashSet"); dashes && !dashes->empty())
        throw Unsupported("a dashed shape stroke");
    const Descriptor* content = d.object("strokeStyleContent");
    const Descriptor* colour = content ? content->object("Clr ") : nullptr;
    // Only a plain colour is drawn, so content of another sort and missing content are both
    // refused here.
    if (!colour)
        throw Unsupported("a shape's stroke in a gradient or pattern");
    descriptorColor(*colour, stroke.rgb);
    const DescriptorValue* width = d.find("strokeStyleLineWidth");
    // A width stored without a unit leaves `unit` null and is taken as pixels; only a unit other
    // than '#Pxl' is refused. With no width at all, the size below becomes 1.
    const auto* unit = width ? std::get_if<DescriptorUnit>(&width->value) : nullptr;
    if (unit && unit->unit != "#Pxl")
        throw Unsupported("a shape's stroke measured in '" + unit->unit + "'");
    stroke.size = d.number("strokeStyleLineWidth", 1);
    if (!(stroke.size > 0) || stroke.size > kMaxDrawnStroke)
        throw Unsupported("a shape's stroke this wide");
    return stroke;
}

std::vector<Stroke> strokesOf(const DocumentData& doc, const LayerRecord& record,
                              const FillBox& pixelBox, const FillBox& patternBox) {
    return effectsOfKind(doc, record, "FrFX", "frameFXMulti", [&](const Descriptor& d) {
        return strokeFrom(doc, pixelBox, patternBox, d);
    });
}

std::vector<Overlay> overlaysOf(const DocumentData& doc, const LayerRecord& record,
                                const FillBox& layerBox, const FillBox& patternBox) {
    // Patterns, then gradients, then colours: each list already runs from the lowest up, so
    // appending them in this order keeps the whole result in drawing order.
    std::vector<Overlay> overlays =
        effectsOfKind(doc, record, "patternFill", "patternFillMulti",
                      [&](const Descriptor& d) { return patternOverlayFrom(doc, patternBox, d); });
    for (Overlay& gradient :
         effectsOfKind(doc, record, "GrFl", "gradientFillMulti",
                       [&](const Descriptor& d) { return gradientOverlayFrom(doc, layerBox, d); }))
        overlays.push_back(std::move(gradient));
    // colourOverlayFrom can be passed as it is, since a plain colour needs neither the document
    // nor a box to align with.
    for (Overlay& colour : effectsOfKind(doc, record, "SoFi", "solidFillMulti", colourOverlayFrom))
        overlays.push_back(std::move(colour));
    return overlays;
}

bool blendsInteriorAsGroup(const DocumentData& doc, const LayerRecord& record) {
    // The first 'infx' block with at least one byte decides, and the length test comes before that
    // byte is read. Without such a block the answer is false.
    for (const BlockRef& block : record.blocks)
        if (block.key == "infx" && block.length >= 1)
            return doc.bytes[block.offset] != 0;
    return false;
}

}  // namespace psd
