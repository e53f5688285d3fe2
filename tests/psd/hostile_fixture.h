// Helpers shared by the hostile-input tests: documents the reader's fixture cannot
// express directly, and one call that opens and decodes everything.
#pragma once

#include "psd/psd_document.h"
#include "tests/psd/reader_fixture.h"

#include <libdeflate.h>

#include <string>

namespace psd_hostile {

using namespace psd_fixture;

inline Bytes zlibCompress(const Bytes& data) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
    Bytes out(libdeflate_zlib_compress_bound(compressor, data.size()));
    out.resize(libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

inline void setBytes32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (24 - 8 * i));
}

inline void decodeTree(const psd::Document& doc, const std::vector<psd::LayerNode>& layers,
                       int& decoded) {
    for (const psd::LayerNode& layer : layers) {
        if (layer.isGroup) {
            decodeTree(doc, layer.children, decoded);
            continue;
        }
        psd::Image image = doc.decodeLayer(layer);
        if (image.pixels)
            ++decoded;
    }
}

struct Outcome {
    std::string error;  // empty: opened and every layer decoded
    int decoded = 0;    // layers with pixels
};

// Opens the bytes and decodes every layer at every depth, as exporting them would.
inline Outcome openAndDecodeAll(const Bytes& bytes) {
    Outcome outcome;
    try {
        auto doc = psd::Document::openMemory(bytes.data(), bytes.size());
        decodeTree(*doc, doc->layers(), outcome.decoded);
    } catch (const psd::Error& error) {
        outcome.error = error.what();
    }
    return outcome;
}

// The same layers kept in an 'Lr16' block after an empty layer info, as Photoshop
// stores 16-bit documents. PSD only.
inline Built moveLayersToLr16(const Document& doc) {
    Document empty = doc;
    empty.layers.clear();
    Built withLayers = build(doc);
    Built built = build(empty);
    size_t infoLengthAt = withLayers.layerInfo;
    uint32_t infoLength = uint32_t(withLayers.bytes[infoLengthAt] << 24 |
                                   withLayers.bytes[infoLengthAt + 1] << 16 |
                                   withLayers.bytes[infoLengthAt + 2] << 8 |
                                   withLayers.bytes[infoLengthAt + 3]);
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
    out.channelData = sectionStart + infoStart + (withLayers.channelData - withLayers.layerInfo - 4);
    out.mergedImage = out.bytes.size();
    out.bytes.insert(out.bytes.end(), built.bytes.begin() + built.mergedImage, built.bytes.end());
    return out;
}

}  // namespace psd_hostile
