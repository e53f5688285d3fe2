/*
 * Reads a document's layer comps and builds a copy of the document as it stands in one of them.
 * layerComps() parses the list once and caches it under a lock. documentInComp() finds the comp by
 * id, copies the parsed data, and looks in the metadata block of each record for the state that
 * belongs to the comp. What the comp keeps of visibility, position and appearance is written into
 * the copied records, and the layer tree is rebuilt from them last. The original document's
 * records stay as they were.
 */
#include "psd/read/layer_comps.h"

#include "psd/big_endian.h"
#include "psd/read/descriptor.h"
#include "psd/read/document.h"
#include "psd/read/records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

namespace psd {
namespace {

// What a comp's 'capturedInfo' says it keeps.
constexpr int64_t kKeepsVisibility = 1;
// The three values are bits and combine: 5 keeps visibility and appearance but not position.
constexpr int64_t kKeepsPosition = 2;
constexpr int64_t kKeepsAppearance = 4;

// Ids are stored as 'long', which holds the editor's unsigned ids as signed.
std::optional<uint32_t> idFrom(const DescriptorValue& value) {
    // The conversion works modulo 2^32, so a stored -1 becomes 4294967295, the same id as that
    // number stored unsigned. Values outside both 32-bit ranges give no id.
    const int64_t* number = std::get_if<int64_t>(&value.value);
    if (!number || *number < std::numeric_limits<int32_t>::min() ||
        *number > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return uint32_t(*number);
}

LayerComp compFrom(const DescriptorValue& value) {
    const Descriptor* stored = value.asObject();
    if (!stored)
        throw Error("layer comps: a comp that is not a descriptor");
    LayerComp comp;
    const DescriptorValue* id = stored->find("compID");
    // A missing id and one of the wrong type both end as nullopt and share one error.
    const std::optional<uint32_t> number = id ? idFrom(*id) : std::nullopt;
    if (!number)
        throw Error("layer comps: a comp without a whole-number 'compID'");
    comp.id = *number;
    comp.name = stored->text("Nm  ");
    comp.comment = stored->text("comment");
    const DescriptorValue* captured = stored->find("capturedInfo");
    // Without 'capturedInfo' the comp keeps nothing and applying it changes no layer; a value of
    // another type is an error.
    const int64_t* bits = captured ? std::get_if<int64_t>(&captured->value) : nullptr;
    if (captured && !bits)
        throw Error("layer comps: comp \"" + comp.name + "\": 'capturedInfo' is not a number");
    const int64_t keeps = bits ? *bits : 0;
    comp.visibility = (keeps & kKeepsVisibility) != 0;
    comp.position = (keeps & kKeepsPosition) != 0;
    comp.appearance = (keeps & kKeepsAppearance) != 0;
    return comp;
}

LayerComps readComps(const DocumentData& data) {
    const BlockRef& resource = data.layerCompsResource;
    const Descriptor stored =
        readVersionedDescriptor(data.bytes + resource.offset, size_t(resource.length));
    LayerComps comps;
    // A resource without 'list' gives no comps rather than an error.
    if (const DescriptorValue* list = stored.find("list")) {
        const auto* values = std::get_if<std::vector<DescriptorValue>>(&list->value);
        if (!values)
            throw Error("layer comps: 'list' is not a list");
        for (const DescriptorValue& value : *values)
            comps.comps.push_back(compFrom(value));
    }
    // This entry is only a hint, so an unreadable id, or one that names no comp in the list,
    // leaves lastApplied unset without throwing.
    if (const DescriptorValue* last = stored.find("lastAppliedComp"))
        if (const std::optional<uint32_t> id = idFrom(*last))
            if (std::any_of(comps.comps.begin(), comps.comps.end(),
                            [&](const LayerComp& comp) { return comp.id == *id; }))
                comps.lastApplied = *id;
    return comps;
}

// The 'cmls' item of a layer's metadata block: a count, then items of a
// signature, a key, a copy-on-sheet byte and 3 of padding, a length, data.
std::optional<Descriptor> compStatesIn(const DocumentData& data, const BlockRef& block) {
    ByteReader in(data.bytes + block.offset, block.length, "layer metadata", block.offset);
    const uint32_t count = in.u32();
    // The fixed part of an item: 4 bytes of signature, 4 of key, 4 for the copy byte and its
    // padding, 4 of length.
    constexpr uint64_t kItemHead = 16;
    // Refuses an impossible count before the loop. The product is in 64 bits because 268435456
    // items of 16 bytes would wrap to 0 in 32.
    if (uint64_t(count) * kItemHead > in.remaining())
        in.fail(std::to_string(count) + " items in " + std::to_string(in.remaining()) + " bytes");
    for (uint32_t i = 0; i < count; ++i) {
        if (!in.startsWith("8BIM"))
            in.fail("an item without its signature");
        in.skip(4);
        const std::string key = in.tag();
        in.skip(4);
        // Takes the item's bytes as a reader of their own, so the next turn starts at the
        // following item whatever this one's key is.
        ByteReader item = in.block(in.u32(), "layer metadata");
        // The first 'cmls' item decides, and later items are not looked at.
        if (key == "cmls")
            return readVersionedDescriptor(item.current(), size_t(item.remaining()));
    }
    return std::nullopt;
}

// Keeps two cases apart: an absent key gives null, which callers treat as nothing to apply, while
// a key holding something else throws.
const Descriptor* objectOf(const Descriptor& d, const char* key) {
    const DescriptorValue* value = d.find(key);
    if (!value)
        return nullptr;
    const Descriptor* object = value->asObject();
    if (!object)
        throw Error(std::string("'") + key + "' is not a descriptor");
    return object;
}

// The layer's state the comp keeps; null when it keeps none.
const Descriptor* stateFor(const Descriptor& states, uint32_t compId) {
    // One state can serve several comps: with a compList of 3 and 7, it is returned for either id.
    // The first match wins, and damage in the states before it throws. The result points into
    // states, which must stay alive while it is used.
    const DescriptorValue* settings = states.find("layerSettings");
    if (!settings)
        return nullptr;
    const auto* list = std::get_if<std::vector<DescriptorValue>>(&settings->value);
    if (!list)
        throw Error("'layerSettings' is not a list");
    for (const DescriptorValue& value : *list) {
        const Descriptor* state = value.asObject();
        if (!state)
            throw Error("a layer state that is not a descriptor");
        const DescriptorValue* comps = state->find("compList");
        const auto* ids =
            comps ? std::get_if<std::vector<DescriptorValue>>(&comps->value) : nullptr;
        if (!ids)
            throw Error("'compList' is not a list");
        for (const DescriptorValue& id : *ids) {
            const std::optional<uint32_t> number = idFrom(id);
            if (!number)
                throw Error("'compList' holds something other than a comp id");
            if (*number == compId)
                return state;
        }
    }
    return nullptr;
}

double numberOf(const Descriptor& d, const char* key, const char* within) {
    const DescriptorValue* value = d.find(key);
    // NaN stands for no number, so a missing key, a value of another type and a stored NaN or
    // infinity all reach the same error.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double number = value ? value->asNumber(nan) : nan;
    if (!std::isfinite(number))
        throw Error(std::string("'") + within + "' without a number under '" + key + "'");
    return number;
}

// Offsets of more than twice the largest canvas are damage, not a move.
int32_t offsetOf(const Descriptor& offset, const char* key, const char* within, uint32_t limit) {
    // Rounds to whole pixels with halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    // With a limit of 30000, 60000 passes and 60001 throws. The bound also keeps the value within
    // int32_t.
    const double value = std::round(numberOf(offset, key, within));
    if (std::abs(value) > 2.0 * limit)
        throw Error(std::string("'") + within + "' moves by " + std::to_string(int64_t(value)) +
                    " pixels");
    return int32_t(value);
}

int32_t moved(int32_t at, int32_t by) {
    // Added in 64 bits, because 2147483647 + 1 would overflow int32_t before it could be checked.
    const int64_t to = int64_t(at) + by;
    if (to < std::numeric_limits<int32_t>::min() || to > std::numeric_limits<int32_t>::max())
        throw Error("a layer moved past the coordinates a document holds");
    return int32_t(to);
}

// Opposite edges move by the same amount, so the size is unchanged. The order in Rect is top,
// left, bottom, right, hence dy before dx.
void move(Rect& rect, int32_t dx, int32_t dy) {
    rect = Rect{moved(rect.top, dy), moved(rect.left, dx), moved(rect.bottom, dy),
                moved(rect.right, dx)};
}

// 'Ofst' moves the layer from where it is stored. The vector mask's own
// 'Ofst' counts alike only beside the layer's: the editor's first comp of a
// document keeps the mask's place on the canvas there instead.
void applyPosition(const Descriptor& state, uint32_t limit, LayerRecord& record) {
    // Without a layer offset nothing moves, and the vector mask's own offset is not read either.
    const Descriptor* offset = objectOf(state, "Ofst");
    if (!offset)
        return;
    const int32_t dx = offsetOf(*offset, "Hrzn", "Ofst", limit);
    const int32_t dy = offsetOf(*offset, "Vrtc", "Ofst", limit);
    // Empty bounds stay as they are, and the mask rectangles move only when the mask is present.
    if (!record.bounds.isEmpty())
        move(record.bounds, dx, dy);
    if (record.mask.present)
        move(record.mask.rect, dx, dy);
    if (record.realMask.present)
        move(record.realMask.rect, dx, dy);
    record.comp.dx = dx;
    record.comp.dy = dy;
    // The vector mask follows the layer unless it has an offset of its own, which then replaces
    // these values instead of adding to them.
    record.comp.vectorMaskDx = dx;
    record.comp.vectorMaskDy = dy;
    if (const Descriptor* vectorMask = objectOf(state, "vectorMask"))
        if (const Descriptor* own = objectOf(*vectorMask, "Ofst")) {
            record.comp.vectorMaskDx = offsetOf(*own, "Hrzn", "vectorMask", limit);
            record.comp.vectorMaskDy = offsetOf(*own, "Vrtc", "vectorMask", limit);
        }
}

// The blend modes as a comp's 'Md  ' names them, with the record's keys.
std::string blendKeyOf(const std::string& name) {
    static const std::pair<const char*, const char*> kModes[] = {
        {"passThrough", "pass"},
        {"Nrml", "norm"},
        {"Dslv", "diss"},
        {"Drkn", "dark"},
        {"Mltp", "mul "},
        {"CBrn", "idiv"},
        {"linearBurn", "lbrn"},
        {"darkerColor", "dkCl"},
        {"Lghn", "lite"},
        {"Scrn", "scrn"},
        {"CDdg", "div "},
        {"linearDodge", "lddg"},
        {"lighterColor", "lgCl"},
        {"Ovrl", "over"},
        {"SftL", "sLit"},
        {"HrdL", "hLit"},
        {"vividLight", "vLit"},
        {"linearLight", "lLit"},
        {"pinLight", "pLit"},
        {"hardMix", "hMix"},
        {"Dfrn", "diff"},
        {"Xclu", "smud"},
        {"blendSubtraction", "fsub"},
        {"blendDivide", "fdiv"},
        {"H   ", "hue "},
        {"Strt", "sat "},
        {"Clr ", "colr"},
        {"Lmns", "lum "},
    };
    // The whole string is compared, so the padding spaces count: 'Clr ' matches and 'Clr' does
    // not. 'Mltp' gives 'mul '. An unknown name throws rather than falling back to normal
    // blending.
    for (const auto& [stored, key] : kModes)
        if (name == stored)
            return key;
    throw Error("unknown blend mode '" + name + "'");
}

uint8_t opacityOf(const Descriptor& blending, const char* key) {
    // A number out of range is pulled to 0 or 100, while a missing one throws in numberOf. 50
    // percent is 127.5 and rounds to 128.
    const double percent = std::clamp(numberOf(blending, key, "blendOptions"), 0.0, 100.0);
    return uint8_t(std::lround(percent * 255.0 / 100.0));
}

void applyAppearance(const DocumentData& data, const Descriptor& state, LayerRecord& record) {
    if (const Descriptor* blending = objectOf(state, "blendOptions")) {
        if (blending->find("Md  ")) {
            const std::string mode = blending->enumValue("Md  ");
            // The key is known to be there, so an empty name means its value could not be read as
            // an enumeration.
            if (mode.empty())
                throw Error("'blendOptions' with a mode that is not named");
            record.blendKey = blendKeyOf(mode);
            // The second key is kept equal to the first, but only where the record already has
            // one; an empty one stays empty.
            if (!record.sectionBlendKey.empty())
                record.sectionBlendKey = record.blendKey;
        }
        if (blending->find("Opct"))
            record.opacity = opacityOf(*blending, "Opct");
        if (blending->find("fillOpacity"))
            record.fillOpacity = opacityOf(*blending, "fillOpacity");
    }
    if (const Descriptor* effects = objectOf(state, "Lefx")) {
        // The layer's stored effects are dropped first, so that the comp's replace them instead of
        // joining them. Erasing and appending can move the blocks, so a pointer from metadataOf
        // must not be used after this.
        std::erase_if(record.blocks, [](const BlockRef& block) {
            return block.key == "lfx2" || block.key == "lmfx" || block.key == "lrFX";
        });
        // The new block refers to the descriptor's bytes where they already lie and copies
        // nothing. This works because the states were parsed straight from data.bytes: a
        // descriptor stored 500 bytes in gets offset 500.
        record.blocks.push_back(BlockRef{"Lefx", uint64_t(effects->stored - data.bytes),
                                         uint64_t(effects->storedSize)});
    }
    if (const Descriptor* point = objectOf(state, "FXRefPoint"))
        record.comp.effectsPoint = std::array<double, 2>{numberOf(*point, "Hrzn", "FXRefPoint"),
                                                         numberOf(*point, "Vrtc", "FXRefPoint")};
}

void applyState(const DocumentData& data, const LayerComp& comp, const Descriptor& state,
                LayerRecord& record) {
    // The comp's three flags are independent. What a flag does not cover keeps the record's stored
    // value, even when the state holds an entry for it. A missing 'enab' likewise leaves the
    // visibility alone.
    if (comp.visibility)
        if (const DescriptorValue* shown = state.find("enab")) {
            const bool* flag = std::get_if<bool>(&shown->value);
            if (!flag)
                throw Error("'enab' is not a boolean");
            record.visible = *flag;
        }
    if (comp.position)
        applyPosition(state, maxSide(data.largeDocument), record);
    if (comp.appearance)
        applyAppearance(data, state, record);
}

// The pointer leads into record.blocks and lasts only until that vector changes.
const BlockRef* metadataOf(const LayerRecord& record) {
    for (const BlockRef& block : record.blocks)
        if (block.key == "shmd")
            return &block;
    return nullptr;
}

}  // namespace

const LayerComps& layerComps(const Document& doc) {
    static const LayerComps kNone;
    const DocumentData& data = doc.data();
    // Documents without a comps cache all share one static empty result.
    if (!data.layerComps)
        return kNone;
    LayerCompsCache& cache = *data.layerComps;
    // Held during the parse as well, so a second thread waits and gets the same object instead of
    // parsing again. If readComps throws, the cache stays empty and the next call tries again.
    std::lock_guard lock(cache.mutex);
    if (!cache.comps)
        cache.comps = std::make_shared<const LayerComps>(readComps(data));
    return *cache.comps;
}

std::unique_ptr<Document> documentInComp(const Document& doc, uint32_t compId) {
    // A reference into the cache of doc; comp below points into it too, so doc has to stay alive
    // throughout the call.
    const std::vector<LayerComp>& comps = layerComps(doc).comps;
    const auto comp = std::find_if(comps.begin(), comps.end(),
                                   [&](const LayerComp& c) { return c.id == compId; });
    if (comp == comps.end())
        throw Error("no layer comp has the id " + std::to_string(compId));
    // The changes go into this copy, so doc can be used for another comp afterwards. Its block
    // offsets still fit, since both refer to the same bytes.
    auto data = std::make_unique<DocumentData>(doc.data());
    for (LayerRecord& record : data->records) {
        const BlockRef* metadata = metadataOf(record);
        if (!metadata)
            continue;
        // Messages from the helpers, such as the one about 'enab', do not say where they arose, so
        // the comp and layer names are added here. One damaged layer fails the whole call.
        try {
            const std::optional<Descriptor> states = compStatesIn(*data, *metadata);
            // A layer without comp states, or with none for this comp, stays as stored.
            if (!states)
                continue;
            if (const Descriptor* state = stateFor(*states, compId))
                applyState(*data, *comp, *state, record);
        } catch (const Error& e) {
            throw Error("layer comp \"" + comp->name + "\", layer \"" + record.name +
                        "\": " + e.what());
        }
    }
    if (!data->records.empty())
        data->layers = buildLayerTree(data->records);
    // fromData takes the records as they are; parsing again would start from the stored state.
    return Document::fromData(std::move(data));
}

}  // namespace psd
