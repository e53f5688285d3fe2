#include "psd/psd_layer_effects.h"

#include "psd/psd_adjustment.h"
#include "psd/psd_descriptor.h"

#include <algorithm>
#include <utility>

namespace psd {
namespace {

// The blend modes as an effect's descriptor names them.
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

const BlockRef* effectsBlock(const LayerRecord& record) {
    const BlockRef* found = nullptr;
    for (const BlockRef& block : record.blocks) {
        if (block.key == "lmfx")
            return &block;  // holds every effect, several of a kind included
        if (block.key == "lfx2" && !found)
            found = &block;
    }
    return found;
}

ColourOverlay overlayFrom(const Descriptor& d) {
    ColourOverlay overlay;
    overlay.mode = effectMode(d.enumValue("Md  ").empty() ? "Nrml" : d.enumValue("Md  "));
    if (overlay.mode == BlendMode::Dissolve)
        throw Unsupported("a dissolving colour overlay");
    const Descriptor* colour = d.object("Clr ");
    if (!colour)
        throw Error("colour overlay: no colour");
    descriptorColor(*colour, overlay.rgb);
    overlay.opacity = std::clamp(float(d.number("Opct", 100)) / 100.0f, 0.0f, 1.0f);
    return overlay;
}

}  // namespace

std::vector<ColourOverlay> colourOverlaysOf(const DocumentData& doc, const LayerRecord& record) {
    const BlockRef* block = effectsBlock(record);
    if (!block)
        return {};
    if (block->length < 8)
        throw Error("layer effects: a block of " + std::to_string(block->length) + " bytes");
    // An effects version of its own comes before the descriptor's.
    const Descriptor effects =
        readVersionedDescriptor(doc.bytes + block->offset + 4, size_t(block->length - 4));
    if (!effects.boolean("masterFXSwitch", true))
        return {};
    std::vector<const Descriptor*> stored;  // topmost first, as the editor lists them
    if (const DescriptorValue* one = effects.find("SoFi"))
        stored.push_back(one->asObject());
    if (const std::vector<DescriptorValue>* many = effects.list("solidFillMulti"))
        for (const DescriptorValue& value : *many)
            stored.push_back(value.asObject());
    std::vector<ColourOverlay> overlays;
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        if (*it && (*it)->boolean("enab", false))
            overlays.push_back(overlayFrom(**it));
    return overlays;
}

bool blendsInteriorAsGroup(const DocumentData& doc, const LayerRecord& record) {
    for (const BlockRef& block : record.blocks)
        if (block.key == "infx" && block.length >= 1)
            return doc.bytes[block.offset] != 0;
    return false;
}

}  // namespace psd
