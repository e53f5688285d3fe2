#include "psd/render/effects/effect_settings.h"

#include "psd/big_endian.h"
#include "psd/read/mask_feather.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace psd {
namespace {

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

// A shadow's or glow's blur from its stored size, when it is drawn as a
// plain blurred shape: no spread, no noise, a straight contour.
double blurOf(const LayerRecord& record, const Descriptor& d, const std::string& what) {
    if (d.number("Ckmt", 0) > 0 || d.number("Nose", 0) > 0)
        throw Unsupported(what + " with spread or noise");
    if (const Descriptor* contour = d.object("TrnS")) {
        const std::vector<DescriptorValue>* points = contour->list("Crv ");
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
    if (!drawsFeather(blur, record.bounds.width()))
        throw Unsupported(what + " this wide");
    return blur;
}

// Where a shadow falls from its light: away from it by its distance.
void fallAway(const DocumentData& doc, const Descriptor& d, DropShadow& shadow) {
    const double angle = (d.boolean("uglg", true) ? doc.globalLightAngle : d.number("lagl", 120)) *
                         std::numbers::pi / 180.0;
    const double distance = std::clamp(d.number("Dstn", 0), 0.0, 30000.0);
    shadow.dx = int32_t(std::lround(-distance * std::cos(angle)));
    shadow.dy = int32_t(std::lround(distance * std::sin(angle)));
}

}  // namespace

Descriptor effectsDescriptor(const DocumentData& doc, const BlockRef& block) {
    if (block.key == "Lefx") {
        ByteReader in(doc.bytes + block.offset, block.length, "layer comp's effects");
        return readDescriptor(in);
    }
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
    if (!effects.boolean("masterFXSwitch", true))
        return std::nullopt;
    return effects;
}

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

DropShadow shadowFrom(const DocumentData& doc, const LayerRecord& record, const Descriptor& d,
                      const std::string& what) {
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
    if (d.find("Grad"))
        throw Unsupported("a glow in a gradient");
    readPaint(d, what, "Scrn", 75, glow);
    const std::string technique = d.enumValue("GlwT");
    if (!technique.empty() && technique != "SfBL")
        throw Unsupported("a precise " + what);
    const std::string source = d.enumValue("glwS");
    if (!source.empty() && source != "SrcE")
        throw Unsupported("an inner glow from the centre");
    glow.blur = blurOf(record, d, "a " + what);
    const double range = d.number("Inpr", 50) / 100.0;
    if (!(range > 0.0))
        throw Unsupported("a glow of no range");
    glow.gain = float(1.0 / std::min(range, 1.0));
    return glow;
}

bool blendsInteriorAsGroup(const DocumentData& doc, const LayerRecord& record) {
    for (const BlockRef& block : record.blocks)
        if (block.key == "infx" && block.length >= 1)
            return doc.bytes[block.offset] != 0;
    return false;
}

}  // namespace psd
