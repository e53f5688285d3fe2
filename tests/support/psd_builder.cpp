#include "tests/support/psd_builder.h"

#include <libdeflate.h>

namespace psd_builder {

void put16(Bytes& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

void put64(Bytes& out, std::uint64_t value) {
    put32(out, std::uint32_t(value >> 32));
    put32(out, std::uint32_t(value));
}

void putText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void setBytes32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = std::uint8_t(value >> (24 - 8 * i));
}

Bytes zlibCompress(const Bytes& data) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
    Bytes out(libdeflate_zlib_compress_bound(compressor, data.size()));
    out.resize(
        libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

Bytes channel(std::uint16_t compression, const Bytes& data) {
    Bytes out;
    put16(out, compression);
    append(out, data);
    return out;
}

Bytes rawChannel(const Bytes& samples) { return channel(0, samples); }

namespace {

std::size_t runAt(const Bytes& row, std::size_t at) {
    std::size_t run = 1;
    while (at + run < row.size() && run < 128 && row[at + run] == row[at])
        ++run;
    return run;
}

}  // namespace

Bytes packBits(const Bytes& row) {
    Bytes out;
    std::size_t at = 0;
    while (at < row.size()) {
        const std::size_t run = runAt(row, at);
        if (run >= 2) {
            out.push_back(std::uint8_t(257 - run));
            out.push_back(row[at]);
            at += run;
            continue;
        }
        std::size_t end = at + 1;
        while (end < row.size() && end - at < 128 && runAt(row, end) < 2)
            ++end;
        out.push_back(std::uint8_t(end - at - 1));
        out.insert(out.end(), row.begin() + std::ptrdiff_t(at), row.begin() + std::ptrdiff_t(end));
        at = end;
    }
    return out;
}

Bytes rleChannel(const Bytes& samples, std::size_t rowBytes, bool psb) {
    Bytes counts, rows;
    if (rowBytes == 0)
        return channel(1, counts);
    for (std::size_t at = 0; at < samples.size(); at += rowBytes) {
        const Bytes packed = packBits(Bytes(samples.begin() + std::ptrdiff_t(at),
                                            samples.begin() + std::ptrdiff_t(at + rowBytes)));
        psb ? put32(counts, std::uint32_t(packed.size()))
            : put16(counts, std::uint32_t(packed.size()));
        append(rows, packed);
    }
    append(counts, rows);
    return channel(1, counts);
}

Bytes maskRecord(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                 std::uint8_t defaultColor, std::uint8_t flags) {
    Bytes out;
    put32(out, std::uint32_t(top));
    put32(out, std::uint32_t(left));
    put32(out, std::uint32_t(bottom));
    put32(out, std::uint32_t(right));
    out.push_back(defaultColor);
    out.push_back(flags);
    put16(out, 0);
    return out;
}

namespace {

void putLength(Bytes& out, std::uint64_t length, bool psb) {
    psb ? put64(out, length) : put32(out, std::uint32_t(length));
}

// The tagged blocks after a record's name: section type, Unicode name, then
// the layer's own.
void putTaggedBlocks(Bytes& extra, const Layer& layer) {
    if (layer.section >= 0) {
        putText(extra, "8BIMlsct");
        const bool keyed = !layer.sectionBlendKey.empty();
        put32(extra, keyed ? 12 : 4);
        put32(extra, std::uint32_t(layer.section));
        if (keyed) {
            putText(extra, "8BIM");
            putText(extra, layer.sectionBlendKey);
        }
    }
    if (!layer.unicodeName.empty()) {
        putText(extra, "8BIMluni");
        Bytes text;
        put32(text, std::uint32_t(layer.unicodeName.size()));
        for (char c : layer.unicodeName)
            put16(text, std::uint8_t(c));
        put32(extra, std::uint32_t(text.size()));
        append(extra, text);
    }
    for (const auto& [key, data] : layer.blocks) {
        putText(extra, "8BIM");
        putText(extra, key);
        put32(extra, std::uint32_t(data.size()));
        append(extra, data);
    }
}

Bytes layerRecord(const Layer& layer, bool psb) {
    Bytes out;
    put32(out, std::uint32_t(layer.top));
    put32(out, std::uint32_t(layer.left));
    put32(out, std::uint32_t(layer.bottom));
    put32(out, std::uint32_t(layer.right));
    put16(out, std::uint32_t(layer.channels.size()));
    for (const auto& [id, data] : layer.channels) {
        put16(out, std::uint16_t(id));
        putLength(out, data.size(), psb);
    }
    putText(out, "8BIM");
    putText(out, layer.blendKey);
    out.push_back(layer.opacity);
    out.push_back(layer.clipping);
    out.push_back(layer.flags);
    out.push_back(0);
    Bytes extra;
    put32(extra, std::uint32_t(layer.maskRecord.size()));
    append(extra, layer.maskRecord);
    put32(extra, std::uint32_t(layer.blendingRanges.size()));
    append(extra, layer.blendingRanges);
    extra.push_back(std::uint8_t(layer.name.size()));
    putText(extra, layer.name);
    extra.insert(extra.end(), (4 - (layer.name.size() + 1) % 4) % 4, 0);  // padded to 4
    putTaggedBlocks(extra, layer);
    put32(out, std::uint32_t(extra.size()));
    append(out, extra);
    return out;
}

void putHeader(Bytes& out, const Document& doc) {
    putText(out, "8BPS");
    put16(out, doc.psb ? 2 : 1);
    out.insert(out.end(), 6, 0);
    put16(out, doc.channels);
    put32(out, doc.height);
    put32(out, doc.width);
    put16(out, doc.depth);
    put16(out, doc.mode);
}

// The transparent index of an indexed document's palette, then the others.
Bytes resources(const Document& doc) {
    Bytes out;
    putText(out, "8BIM");
    put16(out, 1047);
    put16(out, 0);  // empty name, padded
    put32(out, 2);
    put16(out, doc.transparentIndex);
    for (const auto& [id, data] : doc.resources) {
        putText(out, "8BIM");
        put16(out, id);
        put16(out, 0);
        put32(out, std::uint32_t(data.size()));
        append(out, data);
        if (data.size() % 2)
            out.push_back(0);
    }
    return out;
}

// The layer count and records, then every channel's data, padded to an even length.
struct LayerInfo {
    Bytes bytes;
    std::size_t channelData = 0;
};

LayerInfo layerInfo(const Document& doc) {
    LayerInfo info;
    if (!doc.layers.empty()) {
        put16(info.bytes, std::uint32_t(doc.layers.size()));
        for (const Layer& layer : doc.layers)
            append(info.bytes, layerRecord(layer, doc.psb));
    }
    info.channelData = info.bytes.size();
    for (const Layer& layer : doc.layers)
        for (const auto& [id, data] : layer.channels)
            append(info.bytes, data);
    if (info.bytes.size() % 2)
        info.bytes.push_back(0);
    return info;
}

bool hasWideLength(const std::string& key) {
    for (const char* wide :
         {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2", "FEid",
          "FXid", "PxSD", "lnk3", "lnkE", "pths", "cinf", "extd", "extn", "artd", "FELS"})
        if (key == wide)
            return true;
    return false;
}

void putGlobalBlocks(Bytes& section, const Document& doc) {
    for (const auto& [key, data] : doc.globalBlocks) {
        putText(section, "8BIM");
        putText(section, key);
        putLength(section, data.size(), doc.psb && hasWideLength(key));
        append(section, data);
        section.insert(section.end(), (4 - data.size() % 4) % 4, 0);
    }
}

// The layer and mask section without its length; `infoStart` is where the layer
// count begins in it.
Bytes layerSection(const Document& doc, const Bytes& info, std::size_t& infoStart) {
    Bytes section;
    if (doc.layersInLr16) {
        put32(section, 0);  // empty layer info
        put32(section, 0);  // global layer mask info
        putText(section, "8BIMLr16");
        put32(section, std::uint32_t(info.size()));
        infoStart = section.size();
        append(section, info);
        if (!doc.globalBlocks.empty())  // blocks after it start 4-aligned
            section.insert(section.end(), (4 - info.size() % 4) % 4, 0);
        putGlobalBlocks(section, doc);
        return section;
    }
    putLength(section, info.size(), doc.psb);
    infoStart = section.size();
    append(section, info);
    put32(section, 0);  // global layer mask info
    putGlobalBlocks(section, doc);
    return section;
}

Bytes mergedImage(const Document& doc) {
    if (!doc.merged.empty())
        return doc.merged;
    const std::uint64_t rowBytes = (std::uint64_t(doc.width) * doc.depth + 7) / 8;
    return rawChannel(Bytes(rowBytes * doc.height * doc.channels, 0));
}

}  // namespace

Built build(const Document& doc) {
    Built built;
    Bytes& out = built.bytes;
    putHeader(out, doc);

    built.colorModeData = out.size();
    put32(out, std::uint32_t(doc.colorModeData.size()));
    append(out, doc.colorModeData);

    built.resources = out.size();
    const Bytes resourceBytes = resources(doc);
    put32(out, std::uint32_t(resourceBytes.size()));
    append(out, resourceBytes);

    const LayerInfo info = layerInfo(doc);
    std::size_t infoStart = 0;
    const Bytes section = layerSection(doc, info.bytes, infoStart);
    putLength(out, section.size(), doc.psb);
    built.layerInfo = out.size();
    built.layerRecords = built.layerInfo + infoStart + 2;
    built.channelData = built.layerInfo + infoStart + info.channelData;
    append(out, section);

    built.mergedImage = out.size();
    append(out, mergedImage(doc));
    return built;
}

Layer solidLayer(const std::string& name, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, std::array<std::uint8_t, 4> rgba) {
    Layer layer;
    layer.name = name;
    layer.left = left;
    layer.top = top;
    layer.right = left + width;
    layer.bottom = top + height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    layer.channels = {{-1, rawChannel(Bytes(pixels, rgba[3]))},
                      {0, rawChannel(Bytes(pixels, rgba[0]))},
                      {1, rawChannel(Bytes(pixels, rgba[1]))},
                      {2, rawChannel(Bytes(pixels, rgba[2]))}};
    return layer;
}

Layer rgbLayer(const std::string& name, std::uint8_t red, std::uint8_t alpha) {
    Layer layer;
    layer.name = name;
    layer.channels = {{-1, rawChannel(Bytes(4, alpha))},
                      {0, rawChannel(Bytes(4, red))},
                      {1, rawChannel(Bytes(4, 100))},
                      {2, rawChannel(Bytes(4, 50))}};
    return layer;
}

Layer groupRecord(const std::string& name, int type) {
    Layer layer;
    layer.name = name;
    layer.bottom = layer.right = 0;
    layer.section = type;
    return layer;
}

Layer divider() { return groupRecord("</Layer group>", 3); }

}  // namespace psd_builder
