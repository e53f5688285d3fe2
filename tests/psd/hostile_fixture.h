// Documents for the hostile-input tests that the reader's fixture cannot express
// directly.
#pragma once

#include "tests/psd/reader_fixture.h"

namespace psd_hostile {

using namespace psd_fixture;

// The same layers kept in an 'Lr16' block after an empty layer info, as Photoshop
// stores 16-bit documents. PSD only.
inline Built moveLayersToLr16(const Document& doc) {
    Document empty = doc;
    empty.layers.clear();
    Built withLayers = build(doc);
    Built built = build(empty);
    size_t infoLengthAt = withLayers.layerInfo;
    uint32_t infoLength =
        uint32_t(withLayers.bytes[infoLengthAt] << 24 | withLayers.bytes[infoLengthAt + 1] << 16 |
                 withLayers.bytes[infoLengthAt + 2] << 8 | withLayers.bytes[infoLengthAt + 3]);
    Bytes info(withLayers.bytes.begin() + infoLengthAt + 4,
               withLayers.bytes.begin() + infoLengthAt + 4 + infoLength);

    Bytes section;
    put32(section, 0);  // empty layer info
    put32(section, 0);  // global layer mask info
    putText(section, "8BIMLr16");
    put32(section, uint32_t(info.size()));
    size_t infoStart = section.size();
    append(section, info);

    Built out;
    out.bytes.assign(built.bytes.begin(), built.bytes.begin() + built.layerInfo - 4);
    size_t sectionStart = out.bytes.size() + 4;
    put32(out.bytes, uint32_t(section.size()));
    append(out.bytes, section);
    out.colorModeData = built.colorModeData;
    out.resources = built.resources;
    out.layerInfo = sectionStart;
    out.layerRecords = sectionStart + infoStart + 2;
    out.channelData =
        sectionStart + infoStart + (withLayers.channelData - withLayers.layerInfo - 4);
    out.mergedImage = out.bytes.size();
    out.bytes.insert(out.bytes.end(), built.bytes.begin() + built.mergedImage, built.bytes.end());
    return out;
}

}  // namespace psd_hostile
