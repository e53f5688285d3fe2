/*
 * Names what in one layer record will not come out in a render, by running the renderer's own
 * parsers and asking whether it can draw what they return. The checks run one after another and
 * add their names through one helper that drops repeats. Fills, artboards, adjustments, vector
 * masks and effect blocks are each parsed inside a try block, so a damaged one is named and the
 * checks after it still run. Nothing is drawn here.
 */
#include "psd/render/unrendered.h"

#include "psd/big_endian.h"
#include "psd/read/artboard.h"
#include "psd/read/content_keys.h"
#include "psd/read/descriptor.h"
#include "psd/read/mask_feather.h"
#include "psd/render/adjustment.h"
#include "psd/render/blend_ranges.h"
#include "psd/render/effects/effect_settings.h"
#include "psd/render/effects/effect_table.h"
#include "psd/render/layer_content.h"
#include "psd/render/vector_mask.h"

#include <algorithm>
#include <span>
#include <utility>

namespace psd {
namespace {

// The effects a 'lfx2', 'lmfx' or comp's block turns on that the renderer
// does not draw, by the editor's names.
std::vector<std::string> undrawnEffects(const DocumentData& doc, const BlockRef& block,
                                        const DrawnEffects& drawn) {
    const Descriptor effects = effectsDescriptor(doc, block);
    std::vector<std::string> found;
    // The master switch counts as on when it is missing. When it is off, no single effect's own
    // setting matters.
    if (!effects.boolean("masterFXSwitch", true))
        return found;
    // A value that is no object, or has no "enab" entry, counts as off.
    auto enabled = [](const DescriptorValue& value) {
        const Descriptor* effect = value.asObject();
        return effect && effect->boolean("enab", false);
    };
    const std::span<const EffectKind> kinds = effectKinds();
    for (size_t k = 0; k < kinds.size(); ++k) {
        // Kinds drawn over a clipping base depend on the layers around this one, so
        // collectShapeStroke judges them instead.
        if (kinds[k].drawn == DrawnOn::ClippingBase || drawn.drawn(k))
            continue;
        // An effect can be stored alone under one key or as a list under another, and a kind may
        // lack either key. A list counts as on when at least one entry is. If both are on, the
        // name is found twice and the caller keeps it once.
        for (const char* key : {kinds[k].key, kinds[k].many}) {
            const DescriptorValue* value = key ? effects.find(key) : nullptr;
            if (!value)
                continue;
            bool on = enabled(*value);
            if (const auto* many = std::get_if<std::vector<DescriptorValue>>(&value->value))
                on = std::any_of(many->begin(), many->end(), enabled);
            if (on)
                found.push_back(kinds[k].name);
        }
    }
    return found;
}

// The effects an old-style 'lrFX' block turns on: each effect's record holds
// an "enabled" byte at a place fixed by its kind.
std::vector<std::string> enabledOldEffects(const DocumentData& doc, const BlockRef& block) {
    struct Kind {
        const char* key;
        const char* name;
        // Counted from the start of the record's data, after its tag and size.
        uint32_t enabledAt;
    };
    static const Kind kKinds[] = {
        {"dsdw", "drop shadow", 38},      {"isdw", "inner shadow", 38},
        {"oglw", "outer glow", 30},       {"iglw", "inner glow", 30},
        {"bevl", "bevel and emboss", 55}, {"sofi", "colour overlay", 23},
    };
    ByteReader in(doc.bytes + block.offset, block.length, "layer effects", block.offset);
    in.skip(2);  // version
    const uint16_t count = in.u16();
    std::vector<std::string> found;
    for (uint16_t i = 0; i < count; ++i) {
        if (!in.startsWith("8BIM"))
            in.fail("an effect without its signature");
        in.skip(4);
        const std::string key = in.tag();
        const uint32_t size = in.u32();
        // Checked before the record is looked at: together with the test of enabledAt against size
        // below, it keeps the byte read inside the block.
        if (size > in.remaining())
            in.fail("an effect longer than its block");
        const uint8_t* record = in.current();
        in.skip(size);
        // A record too short to hold its enabled byte counts as on: a "sofi" record of 20 bytes is
        // named, since 23 >= 20. Records of kinds outside the table are stepped over.
        for (const Kind& kind : kKinds)
            if (key == kind.key && (kind.enabledAt >= size || record[kind.enabledAt] != 0))
                found.push_back(kind.name);
    }
    return found;
}

// Falls back to the raw key when the adjustment has no name, so the report still tells which block
// it means.
std::string nameOf(const std::string& key) {
    const std::string name = adjustmentName(key);
    return name.empty() ? key : name;
}

}  // namespace

std::vector<std::string> unrenderedFeatures(const DocumentData& doc, const LayerRecord& record) {
    std::vector<std::string> found;
    // Keeps the first of equal names, so the list follows the order of the checks below.
    auto add = [&](const std::string& what) {
        if (std::find(found.begin(), found.end(), what) == found.end())
            found.push_back(what);
    };
    const LayerContent content = contentOf(record);
    const uint8_t* base = doc.bytes;
    try {
        // A fill layer that has stored pixels is passed over without its fill being parsed.
        if (content.fill && !content.hasPixels && !fillOf(doc, record, content))
            add(nameOf(content.fill->key));
    } catch (const Error&) {
        add(nameOf(content.fill->key));
    }
    try {
        if (content.artboard &&
            !parseArtboard(base + content.artboard->offset, content.artboard->length)
                 .backgroundUnread.empty())
            add("artboard background");
    } catch (const Error&) {
        add("artboard background");
    }
    // Its rectangle stays where it is stored.
    if (content.artboard && (record.comp.dx != 0 || record.comp.dy != 0))
        add("artboard moved by a layer comp");
    try {
        if (content.adjustment && !content.fill) {
            // A CMYK document's adjustments work on its inks, where they can.
            const auto adjustment =
                parseAdjustment(content.adjustment->key, base + content.adjustment->offset,
                                content.adjustment->length,
                                AdjustedDocument{doc.mode, int(doc.depth), &doc.iccProfile});
            // A null result must be handled first, as the ink check calls a method on it. The two
            // cases get different names, so the user can tell an adjustment that is not drawn at
            // all from one that only fails in CMYK.
            if (!adjustment)
                add(nameOf(content.adjustment->key));
            else if (doc.mode == ColorMode::CMYK && !adjustment->worksOnInks())
                add(nameOf(content.adjustment->key) + " in CMYK");
        }
    } catch (const Error&) {
        add(nameOf(content.adjustment->key));
    }
    try {
        // Parsed only to find out whether it throws; the mask itself is dropped.
        if (content.vectorMask)
            vectorMaskOf(doc, content);
    } catch (const Error&) {
        add("vector mask");
    }
    if (record.blendKey == "diss")
        add("dissolve");  // its noise is the editor's own
    if (narrowsBlending(doc, record) && !drawsBlendRanges(doc))
        add("blend if");
    // Drawn as shallow, to the group's backdrop, not through to the bottom.
    if (record.knockout == 2 && record.section == SectionType::None)
        add("deep knockout");
    if (record.section != SectionType::None && record.restrictedChannels)
        add("a group's channels left out");  // a layer's are drawn
    // Feathers wider than the renderer draws are drawn sharp. The widest
    // mask the feather could fall on is judged.
    const int64_t maskWidth = std::max(record.mask.rect.width(), record.realMask.rect.width());
    // A disabled mask's feather is not reported.
    const bool masked = record.mask.present && !record.mask.disabled;
    if (masked && record.mask.feather > 0 && !drawsFeather(record.mask.feather, maskWidth))
        add("mask feather");
    // A vector mask is not held to the stored mask's rectangle, so its feather is judged against
    // at least the document's width.
    if (content.vectorMask && record.mask.vectorFeather > 0 &&
        !drawsFeather(record.mask.vectorFeather, std::max(maskWidth, int64_t(doc.width))))
        add("vector mask feather");
    // The clipping base's stroke is left out of this list, to match undrawnEffects, which skips
    // that kind.
    static constexpr DrawnOn kDrawn[] = {DrawnOn::AnyLayer, DrawnOn::StoredShape};
    const DrawnEffects drawn = drawnEffects(doc, record, kDrawn);
    for (const BlockRef& block : record.blocks) {
        try {
            if (block.key == "lfx2" || block.key == "lmfx" || block.key == "Lefx")
                for (const std::string& effect : undrawnEffects(doc, block, drawn))
                    add(effect);
        } catch (const Error&) {
            add("layer effects");
        }
    }
    // Old-style blocks are read only where no 'lfx2' is stored. enabledOldEffects does not ask
    // what the renderer draws, so beside an 'lfx2' block it would also name effects that are drawn
    // from there.
    const bool modern = std::any_of(record.blocks.begin(), record.blocks.end(),
                                    [](const BlockRef& b) { return b.key == "lfx2"; });
    for (const BlockRef& block : record.blocks) {
        if (modern || block.key != "lrFX")
            continue;
        try {
            for (const std::string& effect : enabledOldEffects(doc, block))
                add(effect);
        } catch (const Error&) {
            add("layer effects");
        }
    }
    return found;
}

}  // namespace psd
