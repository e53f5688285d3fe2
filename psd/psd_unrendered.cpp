/*
 * Sorts a layer's blocks by what they hold, works out the boxes its fills and patterns are laid
 * in, and names the features a render would leave out or draw differently. Most of it starts from
 * contentOf, whose pointers lead into the record's own blocks. The readers of shadows, glows and
 * strokes pass one shared gate, and unrenderedFeatures asks those same readers what they draw, so
 * its list follows what they accept. Where a block cannot be read, the error usually ends as a
 * name in that list, an empty result or a fallback box.
 */
#include "psd/psd_unrendered.h"

#include "psd/big_endian.h"
#include "psd/psd_adjustment.h"
#include "psd/psd_descriptor.h"
#include "psd/psd_layer_effects.h"
#include "psd/psd_mask_feather.h"
#include "psd/psd_mask_rows.h"
#include "psd/psd_patterns.h"
#include "psd/psd_vector_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

namespace psd {
namespace {

bool isFillKey(const std::string& key) { return key == "SoCo" || key == "GdFl" || key == "PtFl"; }

bool isAdjustmentKey(const std::string& key) {
    // Keys are compared as four characters, so the space that ends "hue " counts.
    static const char* const kKeys[] = {"levl", "curv", "hue ", "hue2", "brit", "CgEd",
                                        "nvrt", "blnc", "blwh", "grdm", "expA", "vibA",
                                        "mixr", "thrs", "post", "phfl", "selc", "clrL"};
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; });
}

// The effects a 'lfx2' or 'lmfx' block turns on, by the editor's names.
std::vector<std::string> enabledEffects(const DocumentData& doc, const BlockRef& block) {
    // An effect may be stored alone or as a "Multi" list, and both keys give one name. A name can
    // therefore be found twice; unrenderedFeatures drops the repeat.
    static const std::pair<const char*, const char*> kEffects[] = {
        {"DrSh", "drop shadow"},
        {"dropShadowMulti", "drop shadow"},
        {"IrSh", "inner shadow"},
        {"innerShadowMulti", "inner shadow"},
        {"OrGl", "outer glow"},
        {"IrGl", "inner glow"},
        {"ebbl", "bevel and emboss"},
        {"ChFX", "satin"},
        {"SoFi", "colour overlay"},
        {"solidFillMulti", "colour overlay"},
        {"GrFl", "gradient overlay"},
        {"gradientFillMulti", "gradient overlay"},
        {"patternFill", "pattern overlay"},
        {"patternFillMulti", "pattern overlay"},
        {"FrFX", "stroke"},
        {"frameFXMulti", "stroke"},
    };
    // Too short for its two versions, so the effects cannot be told apart and one general name
    // stands for them.
    if (block.length < 8)
        return {"layer effects"};
    // An effects version of its own comes before the descriptor's.
    const Descriptor effects =
        readVersionedDescriptor(doc.bytes + block.offset + 4, size_t(block.length - 4));
    std::vector<std::string> found;
    // A missing master switch counts as on; one that is off silences every effect, whatever its
    // own flag says.
    if (!effects.boolean("masterFXSwitch", true))
        return found;
    // Unlike the master switch, a missing "enab" counts as off, and so does a value that is not an
    // object.
    auto enabled = [](const DescriptorValue& value) {
        const Descriptor* effect = value.asObject();
        return effect && effect->boolean("enab", false);
    };
    for (const auto& [key, name] : kEffects) {
        const DescriptorValue* value = effects.find(key);
        if (!value)
            continue;
        bool on = enabled(*value);
        // A list is on when at least one of its entries is.
        if (const auto* many = std::get_if<std::vector<DescriptorValue>>(&value->value))
            on = std::any_of(many->begin(), many->end(), enabled);
        if (on)
            found.push_back(name);
    }
    return found;
}

// The effects an old-style 'lrFX' block turns on: each effect's record holds
// an "enabled" byte at a place fixed by its kind.
std::vector<std::string> enabledOldEffects(const DocumentData& doc, const BlockRef& block) {
    // enabledAt counts from the start of the effect's record, after its signature, key and size.
    struct Kind {
        const char* key;
        const char* name;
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
        // Checked before the skip, so the record pointer has all of its size bytes inside the
        // block.
        if (size > in.remaining())
            in.fail("an effect longer than its block");
        const uint8_t* record = in.current();
        in.skip(size);
        // A record that ends before its enabled byte counts as on, so the effect is named rather
        // than lost: a "sofi" of 20 bytes has no byte 23. The size test comes first and keeps the
        // read within the record. Keys not in the table are passed over.
        for (const Kind& kind : kKinds)
            if (key == kind.key && (kind.enabledAt >= size || record[kind.enabledAt] != 0))
                found.push_back(kind.name);
    }
    return found;
}

// Whether "blend if" hides anything: every range stored is 0-0 to 255-255
// unless the user narrowed one.
bool narrowsBlending(const DocumentData& doc, const BlockRef& ranges) {
    // Taken four bytes at a time: 0 0 255 255 hides nothing, while 10 0 255 255 does. No ranges at
    // all means nothing is narrowed, and a tail under four bytes is ignored.
    const uint8_t* data = doc.bytes + ranges.offset;
    for (uint64_t at = 0; at + 4 <= ranges.length; at += 4)
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 255 || data[at + 3] != 255)
            return true;
    return false;
}

// A layer's overlays as the renderer draws them; a group's are not.
bool drawsOverlays(const DocumentData& doc, const LayerRecord& record) {
    if (record.section != SectionType::None)
        return false;
    try {
        // Only whether there are overlays matters here. An error counts as none drawn, which lets
        // unrenderedFeatures name those that are turned on.
        return !overlaysOf(doc, record, alignedBox(doc, record), effectPatternBox(doc, record))
                    .empty();
    } catch (const Error&) {
        return false;
    }
}

std::string nameOf(const std::string& key) {
    const std::string name = adjustmentName(key);
    return name.empty() ? key : name;
}

}  // namespace

// The first block of each kind wins. The pointers lead into record.blocks, so the result holds
// only while the record lives and its blocks stay unchanged.
LayerContent contentOf(const LayerRecord& record) {
    LayerContent content;
    // Negative channel ids are transparency and masks, so a colour channel is needed. A length of
    // 2 is the compression code alone, with no samples after it.
    content.hasPixels = !record.bounds.isEmpty() &&
                        std::any_of(record.channels.begin(), record.channels.end(),
                                    [](const ChannelRef& c) { return c.id >= 0 && c.length > 2; });
    // 'CgEd' wins over 'brit' in either order: coming first, it is taken as the adjustment and
    // 'brit' is passed over; coming second, it replaces it.
    for (const BlockRef& block : record.blocks) {
        if (isFillKey(block.key) && !content.fill)
            content.fill = &block;
        else if (isAdjustmentKey(block.key) && !content.adjustment)
            content.adjustment = &block;
        // The editor keeps a 'brit' block beside its descriptor for older readers; the
        // descriptor says which algorithm the layer uses.
        else if (block.key == "CgEd" && content.adjustment && content.adjustment->key == "brit")
            content.adjustment = &block;
        else if ((block.key == "vmsk" || block.key == "vsms") && !content.vectorMask)
            content.vectorMask = &block;
        else if ((block.key == "artb" || block.key == "artd" || block.key == "abdd") &&
                 !content.artboard)
            content.artboard = &block;
        // Stands apart from the chain above because a fill block taken there must set this too,
        // and 'vscg' and 'vstk' mark a shape without being a fill block.
        if (isFillKey(block.key) || block.key == "vscg" || block.key == "vstk")
            content.filled = true;
    }
    return content;
}

namespace {

FillBox boxOf(const Rect& r) { return {r.left, r.top, int32_t(r.width()), int32_t(r.height())}; }

}  // namespace

// Tries the outline of a filled shape, then the stored pixels' bounds, then the mask's rectangle,
// and gives an empty box when none of them serves. A vector mask on a layer that is not filled
// does not set the box.
FillBox alignedBox(const DocumentData& doc, const LayerRecord& record) {
    const LayerContent content = contentOf(record);
    if (content.filled && content.vectorMask) {
        try {
            const PathExtent e = outlineExtent(
                parseVectorMask(doc.bytes + content.vectorMask->offset,
                                size_t(content.vectorMask->length), doc.width, doc.height));
            // The editor cuts a fractional extent down to whole pixels at
            // both ends (a gradient on a polygon shows it).
            const Rect r{int32_t(std::floor(e.top)), int32_t(std::floor(e.left)),
                         int32_t(std::floor(e.bottom)), int32_t(std::floor(e.right))};
            // An outline from 10.6 to 20.9 becomes 10 to 20, ten pixels wide. One from 3.2 to 3.8
            // becomes empty and falls through to the bounds below.
            if (!r.isEmpty())
                return boxOf(r);
        } catch (const Error&) {
            // named among what is not rendered; the pixels' box stands in
        }
    }
    if (!record.bounds.isEmpty())
        return boxOf(record.bounds);
    const LayerMask& mask = record.mask;
    // The mask's rectangle limits the layer only when everything outside it is hidden, which is a
    // default colour of 0.
    if (mask.present && !mask.disabled && mask.defaultColor == 0 && !mask.rect.isEmpty())
        return boxOf(mask.rect);
    return {};
}

namespace {

// A type layer's text box: its stored bounds moved by its transform's
// offset. None for other layers or where it cannot be read.
std::optional<FillBox> textBoxOf(const DocumentData& doc, const LayerRecord& record) {
    // The first 'TySh' block decides; a later one is not tried when it fails.
    for (const BlockRef& block : record.blocks) {
        if (block.key != "TySh")
            continue;
        try {
            ByteReader in(doc.bytes + block.offset, block.length, "type");
            in.skip(2);  // version
            // Six big-endian doubles, of which only the last two, the offset, are used: scale and
            // rotation do not change the box.
            double transform[6];
            for (double& v : transform)
                v = std::bit_cast<double>(in.u64());
            in.skip(2);  // text version
            const Descriptor text = readVersionedDescriptor(in.current(), size_t(in.remaining()));
            const Descriptor* bounds = text.object("bounds");
            if (!bounds)
                return std::nullopt;
            const double left = transform[4] + bounds->number("Left", 0);
            const double top = transform[5] + bounds->number("Top ", 0);
            const double right = transform[4] + bounds->number("Rght", 0);
            const double bottom = transform[5] + bounds->number("Btom", 0);
            // Converting a value that is not finite or does not fit int32_t is undefined. With
            // both edges within 1e9, even the width, at most 2e9, still fits.
            for (double v : {left, top, right, bottom})
                if (!std::isfinite(v) || std::abs(v) > 1e9)
                    return std::nullopt;
            // Rounds outward so the box covers the text: 10.3 to 50.2 gives left 10 and width 51 -
            // 10 = 41.
            return FillBox{int32_t(std::floor(left)), int32_t(std::floor(top)),
                           int32_t(std::ceil(right) - std::floor(left)),
                           int32_t(std::ceil(bottom) - std::floor(top))};
        } catch (const Error&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

// A type layer's own box is used as it stands; the shift by one column applies only to the aligned
// box.
FillBox patternBox(const DocumentData& doc, const LayerRecord& record) {
    if (const std::optional<FillBox> text = textBoxOf(doc, record))
        return *text;
    // Fitted on the editor's pattern fills over shapes: their tiles start a
    // column right of the outline's left edge.
    FillBox box = alignedBox(doc, record);
    if (box.width > 0)
        ++box.left;
    return box;
}

// A stored reference point goes before the layer's box. A block under 16 bytes cannot hold two
// doubles and is passed over, while an unusable point ends the search and leaves the choice to
// patternBox.
FillBox effectPatternBox(const DocumentData& doc, const LayerRecord& record) {
    for (const BlockRef& block : record.blocks) {
        if (block.key != "fxrp" || block.length < 16)
            continue;
        ByteReader in(doc.bytes + block.offset, block.length, "effects reference point");
        const double x = std::bit_cast<double>(in.u64());
        const double y = std::bit_cast<double>(in.u64());
        if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e9 || std::abs(y) > 1e9)
            break;
        // Only the corner carries meaning, so the size is a bare 1 by 1.
        return FillBox{int32_t(std::lround(x)), int32_t(std::lround(y)), 1, 1};
    }
    return patternBox(doc, record);
}

// Null when the layer has no fill block. Errors from the descriptor and fill readers are not
// caught here, so a caller must be ready for them.
std::unique_ptr<Fill> fillOf(const DocumentData& doc, const LayerRecord& record,
                             const LayerContent& content) {
    if (!content.fill)
        return nullptr;
    const BlockRef& block = *content.fill;
    const uint8_t* data = doc.bytes + block.offset;
    if (block.key == "PtFl")
        return patternFill(doc, readVersionedDescriptor(data, size_t(block.length)),
                           patternBox(doc, record));
    // These fills get two boxes, the layer's own and the whole canvas; a pattern fill gets only
    // its pattern box.
    return parseFill(block.key, data, size_t(block.length), alignedBox(doc, record),
                     FillBox{0, 0, int32_t(doc.width), int32_t(doc.height)});
}

// True when the vector mask must be applied on its own. A filled shape's pixels are already cut to
// it, and so is a stored mask made from it, unless the first mask turns out to hold the user's
// mask.
bool vectorMaskDrawnApart(const LayerRecord& record, const LayerContent& content) {
    const bool holdsVectorMask = record.mask.present && record.mask.fromVectorMask;
    return content.vectorMask && !content.filled &&
           (!holdsVectorMask || firstMaskHoldsUserMask(record));
}

namespace {

// Shadows, glows and strokes are drawn from a layer's stored pixels that
// hold its whole shape; a group's are not drawn.
template <typename Read>
auto drawnFromPixels(const DocumentData& doc, const LayerRecord& record, Read read)
    -> decltype(read(doc, record)) {
    // Shared gate for shadows, glows and strokes. An empty result means either that the layer has
    // none or that they cannot be drawn; unrenderedFeatures tells the two apart by looking at
    // which effects are enabled.
    const LayerContent content = contentOf(record);
    // With a vector mask still to be applied, the stored pixels reach beyond the visible shape,
    // and an effect drawn from them would follow the wrong edge.
    if (record.section != SectionType::None || !content.hasPixels ||
        vectorMaskDrawnApart(record, content))
        return {};
    try {
        return read(doc, record);
    } catch (const Error&) {
        return {};
    }
}

}  // namespace

std::vector<DropShadow> drawnDropShadows(const DocumentData& doc, const LayerRecord& record) {
    return drawnFromPixels(doc, record, dropShadowsOf);
}

std::vector<DropShadow> drawnOuterGlows(const DocumentData& doc, const LayerRecord& record) {
    return drawnFromPixels(doc, record, outerGlowsOf);
}

std::vector<DropShadow> drawnInnerShadows(const DocumentData& doc, const LayerRecord& record) {
    return drawnFromPixels(doc, record, innerShadowsOf);
}

std::vector<DropShadow> drawnInnerGlows(const DocumentData& doc, const LayerRecord& record) {
    return drawnFromPixels(doc, record, innerGlowsOf);
}

std::vector<Stroke> drawnStrokes(const DocumentData& doc, const LayerRecord& record) {
    // Strokes need two boxes as well, hence the lambda. The first is the stored pixels' bounds
    // even on a shape with an outline, where overlays use alignedBox.
    return drawnFromPixels(doc, record, [](const DocumentData& d, const LayerRecord& r) {
        return strokesOf(d, r, boxOf(r.bounds), effectPatternBox(d, r));
    });
}

// Each check has its own try, so one unreadable block adds its name and the others are still
// looked at. Names come in the order they are found, without repeats.
std::vector<std::string> unrenderedFeatures(const DocumentData& doc, const LayerRecord& record) {
    std::vector<std::string> found;
    auto add = [&](const std::string& what) {
        if (std::find(found.begin(), found.end(), what) == found.end())
            found.push_back(what);
    };
    const LayerContent content = contentOf(record);
    const uint8_t* base = doc.bytes;
    try {
        // Stored pixels can stand in for a fill, so it is tried only where there are none. A null
        // fill and an error both add the name.
        if (content.fill && !content.hasPixels && !fillOf(doc, record, content))
            add(nameOf(content.fill->key));
    } catch (const Error&) {
        add(nameOf(content.fill->key));
    }
    try {
        if (content.artboard)
            parseArtboard(base + content.artboard->offset, content.artboard->length);
    } catch (const Error&) {
        add("artboard background");
    }
    try {
        // Where a layer has a fill block too, the adjustment is not judged.
        if (content.adjustment && !content.fill) {
            // A CMYK document's adjustments work on its inks, where they can.
            const auto adjustment =
                parseAdjustment(content.adjustment->key, base + content.adjustment->offset,
                                content.adjustment->length,
                                AdjustedDocument{doc.mode, int(doc.depth), &doc.iccProfile});
            if (!adjustment)
                add(nameOf(content.adjustment->key));
            else if (doc.mode == ColorMode::CMYK && !adjustment->worksOnInks())
                add(nameOf(content.adjustment->key) + " in CMYK");
        }
    } catch (const Error&) {
        add(nameOf(content.adjustment->key));
    }
    try {
        // Parsed only to learn whether it can be; the outline itself is dropped.
        if (content.vectorMask)
            parseVectorMask(base + content.vectorMask->offset, content.vectorMask->length,
                            doc.width, doc.height);
    } catch (const Error&) {
        add("vector mask");
    }
    if (record.blendKey == "diss")
        add("dissolve");  // its noise is the editor's own
    if (narrowsBlending(doc, record.blendingRanges))
        add("blend if");
    if (record.section != SectionType::None && record.restrictedChannels)
        add("a group's channels left out");  // a layer's are drawn
    // Feathers wider than the renderer draws are drawn sharp. The widest
    // mask the feather could fall on is judged.
    const int64_t maskWidth = std::max(record.mask.rect.width(), record.realMask.rect.width());
    // A disabled mask's feather has no effect on the picture, so it is not judged.
    const bool masked = record.mask.present && !record.mask.disabled;
    if (masked && record.mask.feather > 0 && !drawsFeather(record.mask.feather, maskWidth))
        add("mask feather");
    // A vector mask is not bound to the pixel masks' rectangles and may span the canvas, so the
    // document's width counts as well.
    if (content.vectorMask && record.mask.vectorFeather > 0 &&
        !drawsFeather(record.mask.vectorFeather, std::max(maskWidth, int64_t(doc.width))))
        add("vector mask feather");
    // The effects the renderer draws for this layer, by the editor's names.
    const bool overlaysDrawn = drawsOverlays(doc, record);
    // These names must match the spelling in enabledEffects, since isDrawn compares the text.
    // Bevel and satin have no entry, so they are named whenever they are on.
    const std::pair<const char*, bool> drawn[] = {
        {"colour overlay", overlaysDrawn},
        {"gradient overlay", overlaysDrawn},
        {"pattern overlay", overlaysDrawn},
        {"drop shadow", !drawnDropShadows(doc, record).empty()},
        {"outer glow", !drawnOuterGlows(doc, record).empty()},
        {"inner shadow", !drawnInnerShadows(doc, record).empty()},
        {"inner glow", !drawnInnerGlows(doc, record).empty()},
        {"stroke", !drawnStrokes(doc, record).empty()},
    };
    auto isDrawn = [&](const std::string& effect) {
        return std::any_of(std::begin(drawn), std::end(drawn),
                           [&](const auto& kind) { return kind.second && effect == kind.first; });
    };
    for (const BlockRef& block : record.blocks) {
        try {
            if (block.key == "lfx2" || block.key == "lmfx")
                for (const std::string& effect : enabledEffects(doc, block))
                    if (!isDrawn(effect))
                        add(effect);
        } catch (const Error&) {
            add("layer effects");
        }
    }
    // An old 'lrFX' block counts only where there is no 'lfx2', the newer form of the same
    // effects; reading both could name effects the newer block has turned off. What the old block
    // turns on is named without asking isDrawn.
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
