// Layer comps as documents store them, built byte by byte for the tests and
// the fuzzer's seeds: the list (image resource 1065) and a layer's states in
// its metadata block ('shmd', item 'cmls').
#pragma once

#include "tests/psd/descriptor_bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace layer_comps_bytes {

using Bytes = std::vector<uint8_t>;
namespace db = descriptor_bytes;

struct Comp {
    uint32_t id;
    const char* name;
    int captured;  // 1 visibility, 2 position, 4 appearance
};

inline Bytes compsResource(const std::vector<Comp>& comps, std::optional<uint32_t> last) {
    db::Bytes d;
    d.u32(16).header("CompList", last ? 2 : 1);
    d.key("list").tag("VlLs").u32(uint32_t(comps.size()));
    for (const Comp& comp : comps) {
        d.tag("Objc").header("Comp", 4);
        std::u16string name(comp.name, comp.name + std::char_traits<char>::length(comp.name));
        d.key("Nm  ").tag("TEXT").unicode(name + u'\0');
        d.key("compID").tag("long").u32(comp.id);
        d.key("comment").tag("TEXT").unicode(u"of " + name + u'\0');
        d.key("capturedInfo").tag("long").u32(uint32_t(comp.captured));
    }
    if (last)
        d.key("lastAppliedComp").tag("long").u32(*last);
    return d.data;
}

inline db::Bytes offset(int32_t dx, int32_t dy) {
    db::Bytes d;
    d.header("Ofst", 2);
    d.key("Hrzn").tag("long").u32(uint32_t(dx));
    d.key("Vrtc").tag("long").u32(uint32_t(dy));
    return d;
}

// One entry of a layer's 'layerSettings': the comps it is for and what it holds.
struct State {
    std::vector<uint32_t> comps = {};
    std::optional<bool> shown = std::nullopt;
    std::optional<std::pair<int32_t, int32_t>> moved = std::nullopt, maskMoved = std::nullopt;
    std::string mode = {};  // the editor's name; empty: none
    std::optional<double> opacity = std::nullopt, fill = std::nullopt;  // percent
    std::optional<db::Bytes> effects = std::nullopt;  // 'Lefx', a whole descriptor
};

inline db::Bytes stateDescriptor(const State& s) {
    db::Bytes items;
    uint32_t count = 1;
    items.key("compList").tag("VlLs").u32(uint32_t(s.comps.size()));
    for (uint32_t id : s.comps)
        items.tag("long").u32(id);
    if (s.shown) {
        items.key("enab").tag("bool").u8(*s.shown ? 1 : 0);
        ++count;
    }
    if (s.moved) {
        items.key("Ofst").tag("Objc").append(offset(s.moved->first, s.moved->second));
        ++count;
    }
    if (s.maskMoved) {
        db::Bytes mask;
        mask.header("null", 1).key("Ofst").tag("Objc").append(
            offset(s.maskMoved->first, s.maskMoved->second));
        items.key("vectorMask").tag("Objc").append(mask);
        ++count;
    }
    if (!s.mode.empty() || s.opacity || s.fill) {
        db::Bytes blending;
        blending.header("blendOptions", uint32_t(!s.mode.empty()) + uint32_t(bool(s.opacity)) +
                                            uint32_t(bool(s.fill)));
        if (!s.mode.empty())
            blending.key("Md  ").tag("enum").key("BlnM").key(s.mode);
        if (s.opacity)
            blending.key("Opct").tag("UntF").tag("#Prc").f64(*s.opacity);
        if (s.fill)
            blending.key("fillOpacity").tag("UntF").tag("#Prc").f64(*s.fill);
        items.key("blendOptions").tag("Objc").append(blending);
        ++count;
    }
    if (s.effects) {
        items.key("Lefx").tag("Objc").append(*s.effects);
        ++count;
    }
    db::Bytes d;
    d.header("null", count).append(items);
    return d;
}

// A metadata block of one 'cmls' item holding `cmls` as stored, version first.
inline Bytes metadataBlock(const db::Bytes& cmls, uint32_t count = 1) {
    db::Bytes d;
    d.u32(count).tag("8BIM").tag("cmls").u8(0).u8(0).u8(0).u8(0);
    d.u32(uint32_t(cmls.data.size())).append(cmls);
    return d.data;
}

inline db::Bytes cmls(const std::vector<State>& states) {
    db::Bytes d;
    d.u32(16).header("null", 2);
    d.key("LyrI").tag("long").u32(7);
    d.key("layerSettings").tag("VlLs").u32(uint32_t(states.size()));
    for (const State& s : states)
        d.tag("Objc").append(stateDescriptor(s));
    return d;
}

}  // namespace layer_comps_bytes
