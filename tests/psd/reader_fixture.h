// Builds small PSD/PSB documents in memory for the reader's tests, remembering where
// each section starts so a test can cut or damage exactly one of them, and opens them
// the way exporting would.
#pragma once

#include "psd/psd_document.h"

#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <vector>

namespace psd_fixture {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void put32(Bytes& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
inline void put64(Bytes& out, uint64_t v) {
    put32(out, uint32_t(v >> 32));
    put32(out, uint32_t(v));
}
inline void putText(Bytes& out, const char* text) {
    for (; *text; ++text)
        out.push_back(uint8_t(*text));
}
inline void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
// Overwrites a 32-bit field of built bytes, to damage it.
inline void setBytes32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (24 - 8 * i));
}

inline Bytes zlibCompress(const Bytes& data) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
    Bytes out(libdeflate_zlib_compress_bound(compressor, data.size()));
    out.resize(
        libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// A channel's stored bytes: the compression word, then the data.
inline Bytes channel(uint16_t compression, const Bytes& data) {
    Bytes out;
    put16(out, compression);
    append(out, data);
    return out;
}
inline Bytes rawChannel(const Bytes& samples) { return channel(0, samples); }

struct Layer {
    std::string name = "Layer";
    int32_t top = 0, left = 0, bottom = 2, right = 2;
    std::vector<std::pair<int16_t, Bytes>> channels;  // id, stored bytes
    Bytes maskRecord;                                 // the layer mask data block, without length
    int section = -1;                                 // lsct type, -1: none
    std::string unicodeName;                          // 'luni' (ASCII here), empty: none
};

struct Document {
    bool psb = false;
    uint16_t channels = 3;
    uint32_t width = 2, height = 2;
    uint16_t depth = 8;
    uint16_t mode = 3;  // RGB
    Bytes colorModeData;
    uint16_t transparentIndex = 0xFFFF;  // no palette entry has this index
    std::vector<Layer> layers;           // bottom first
    Bytes merged;                        // compression word and data; empty: raw, all zero
};

struct Built {
    Bytes bytes;
    size_t colorModeData = 0, resources = 0, layerInfo = 0, layerRecords = 0, channelData = 0,
           mergedImage = 0;
};

inline Bytes maskRecord(int32_t top, int32_t left, int32_t bottom, int32_t right,
                        uint8_t defaultColor, uint8_t flags) {
    Bytes out;
    put32(out, uint32_t(top));
    put32(out, uint32_t(left));
    put32(out, uint32_t(bottom));
    put32(out, uint32_t(right));
    out.push_back(defaultColor);
    out.push_back(flags);
    put16(out, 0);
    return out;
}

inline Bytes layerRecord(const Layer& layer, bool psb) {
    Bytes out;
    put32(out, uint32_t(layer.top));
    put32(out, uint32_t(layer.left));
    put32(out, uint32_t(layer.bottom));
    put32(out, uint32_t(layer.right));
    put16(out, uint32_t(layer.channels.size()));
    for (const auto& [id, data] : layer.channels) {
        put16(out, uint16_t(id));
        psb ? put64(out, data.size()) : put32(out, uint32_t(data.size()));
    }
    putText(out, "8BIMnorm");
    out.push_back(255);  // opacity
    out.push_back(0);    // clipping
    out.push_back(0);    // flags
    out.push_back(0);
    Bytes extra;
    put32(extra, uint32_t(layer.maskRecord.size()));
    append(extra, layer.maskRecord);
    put32(extra, 0);  // blending ranges
    extra.push_back(uint8_t(layer.name.size()));
    putText(extra, layer.name.c_str());
    extra.insert(extra.end(), (4 - (layer.name.size() + 1) % 4) % 4, 0);  // padded to 4
    if (layer.section >= 0) {
        putText(extra, "8BIMlsct");
        put32(extra, 4);
        put32(extra, uint32_t(layer.section));
    }
    if (!layer.unicodeName.empty()) {
        putText(extra, "8BIMluni");
        Bytes text;
        put32(text, uint32_t(layer.unicodeName.size()));
        for (char c : layer.unicodeName)
            put16(text, uint8_t(c));
        put32(extra, uint32_t(text.size()));
        append(extra, text);
    }
    put32(out, uint32_t(extra.size()));
    append(out, extra);
    return out;
}

inline Built build(const Document& doc) {
    Built built;
    Bytes& out = built.bytes;
    putText(out, "8BPS");
    put16(out, doc.psb ? 2 : 1);
    out.insert(out.end(), 6, 0);
    put16(out, doc.channels);
    put32(out, doc.height);
    put32(out, doc.width);
    put16(out, doc.depth);
    put16(out, doc.mode);

    built.colorModeData = out.size();
    put32(out, uint32_t(doc.colorModeData.size()));
    append(out, doc.colorModeData);

    built.resources = out.size();
    Bytes resources;
    putText(resources, "8BIM");
    put16(resources, 1047);  // transparency index
    put16(resources, 0);     // empty name, padded
    put32(resources, 2);
    put16(resources, doc.transparentIndex);
    put32(out, uint32_t(resources.size()));
    append(out, resources);

    Bytes info;
    if (!doc.layers.empty()) {
        put16(info, uint32_t(doc.layers.size()));
        for (const Layer& layer : doc.layers)
            append(info, layerRecord(layer, doc.psb));
    }
    size_t channelStart = info.size();
    for (const Layer& layer : doc.layers)
        for (const auto& [id, data] : layer.channels)
            append(info, data);
    if (info.size() % 2)
        info.push_back(0);

    Bytes section;
    doc.psb ? put64(section, info.size()) : put32(section, uint32_t(info.size()));
    size_t infoStart = section.size();
    append(section, info);
    put32(section, 0);  // global layer mask info

    built.layerInfo = out.size() + (doc.psb ? 8 : 4);
    built.layerRecords = built.layerInfo + infoStart + 2;
    built.channelData = built.layerInfo + infoStart + channelStart;
    doc.psb ? put64(out, section.size()) : put32(out, uint32_t(section.size()));
    append(out, section);

    built.mergedImage = out.size();
    if (doc.merged.empty()) {
        uint64_t rowBytes = (uint64_t(doc.width) * doc.depth + 7) / 8;
        append(out, rawChannel(Bytes(rowBytes * doc.height * doc.channels, 0)));
    } else {
        append(out, doc.merged);
    }
    return built;
}

// A 2x2 RGB layer with raw channels: red, green, blue and transparency.
inline Layer rgbLayer(const std::string& name, uint8_t red = 200, uint8_t alpha = 255) {
    Layer layer;
    layer.name = name;
    layer.channels = {{-1, rawChannel(Bytes(4, alpha))},
                      {0, rawChannel(Bytes(4, red))},
                      {1, rawChannel(Bytes(4, 100))},
                      {2, rawChannel(Bytes(4, 50))}};
    return layer;
}

// A record without pixels carrying a section type: 1 or 2 names a group above its
// layers, 3 is the divider below them.
inline Layer groupRecord(const std::string& name, int type = 1) {
    Layer layer;
    layer.name = name;
    layer.bottom = layer.right = 0;
    layer.section = type;
    return layer;
}
inline Layer divider() { return groupRecord("</Layer group>", 3); }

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

}  // namespace psd_fixture
