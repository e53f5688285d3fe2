/*
 * Turns the layer tree into the flat list of records the file stores and builds the variable part
 * of each one. flattenLayers yields records that point into the caller's layers, so those must
 * stay in place while the records are used. channelIds and recordExtraData then answer for one
 * record at a time. The extra data is assembled in memory, where block lengths can be set once
 * their contents are known.
 */
#include "psd/write/records.h"

#include "psd/big_endian.h"
#include "psd/text_encoding.h"
#include "psd/write/rows.h"

namespace psd::writer_detail {

namespace {

constexpr const char* kGroupEndName = "</Layer group>";
constexpr uint32_t kSectionOpen = 1, kSectionClosed = 2, kSectionEnd = 3;
constexpr uint8_t kMaskDisabled = 0x02;

// A record's extra data, built in memory: its block lengths are known only afterwards.
class ByteWriter : public BigEndianWriter<ByteWriter> {
public:
    void bytes(std::span<const uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
    // Pads relative to `from`, not to the start of the buffer.
    void padTo(size_t multiple, size_t from = 0) {
        while ((out_.size() - from) % multiple != 0)
            out_.push_back(0);
    }
    size_t size() const { return out_.size(); }
    void setU32At(size_t offset, uint32_t value) { storeBigEndian(out_.data() + offset, value, 4); }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

void writeMaskData(ByteWriter& out, const WriteLayer* layer) {
    if (!layer || !layer->hasMask) {
        out.u32(0);
        return;
    }
    const WriteMask& mask = layer->mask;
    // Four 4-byte edges, two single bytes and 2 bytes of padding make 20.
    out.u32(20);
    out.i32(mask.top);
    out.i32(mask.left);
    out.i32(mask.top + mask.height);
    out.i32(mask.left + mask.width);
    out.u8(mask.defaultColor);
    out.u8(mask.enabled ? 0 : kMaskDisabled);
    out.u16(0);  // padding to 20 bytes
}

void writePascalName(ByteWriter& out, const std::string& name) {
    const std::string ascii = pascalName(name);
    const size_t start = out.size();
    out.u8(static_cast<uint8_t>(ascii.size()));
    for (char c : ascii)
        out.u8(static_cast<uint8_t>(c));
    // The length byte counts towards the padding: "Sky" takes 1 + 3 = 4 bytes and needs none,
    // "Layer" takes 6 and gets 2 zeros.
    out.padTo(4, start);
}

// Additional layer information: signature, key, length, data padded to 4.
template <typename Body>
void writeTaggedBlock(ByteWriter& out, const char* key, Body&& body) {
    out.text("8BIM");
    out.text(key);
    const size_t lengthAt = out.size();
    out.u32(0);
    body();
    out.padTo(4, lengthAt + 4);
    // The stored length includes the padding: the name "Sky" in "luni" is 4 + 6 = 10 bytes, padded
    // and recorded as 12.
    out.setU32At(lengthAt, static_cast<uint32_t>(out.size() - lengthAt - 4));
}

void writeUnicodeName(ByteWriter& out, const std::string& name) {
    const std::u16string units = utf16FromUtf8(name);
    writeTaggedBlock(out, "luni", [&] {
        // Counts UTF-16 units, so a character stored as a surrogate pair counts as 2.
        out.u32(static_cast<uint32_t>(units.size()));
        for (char16_t unit : units)
            out.u16(unit);
    });
}

void writeSectionDivider(ByteWriter& out, const Record& record) {
    writeTaggedBlock(out, "lsct", [&] {
        if (record.kind == Record::Kind::GroupEnd) {
            out.u32(kSectionEnd);
            return;
        }
        out.u32(record.layer->isOpen ? kSectionOpen : kSectionClosed);
        out.text("8BIM");
        out.text("pass");
    });
}

void appendRecords(const std::vector<WriteLayer>& layers, std::vector<Record>& out) {
    // Walks backwards because the input is top first. A over a group G holding B over C gives: end
    // of G, C, B, G, A.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!it->isGroup) {
            out.push_back({Record::Kind::Pixels, &*it});
            continue;
        }
        out.push_back({Record::Kind::GroupEnd, &*it});
        appendRecords(it->children, out);
        out.push_back({Record::Kind::Group, &*it});
    }
}

}  // namespace

std::vector<Record> flattenLayers(const std::vector<WriteLayer>& layersTopFirst) {
    std::vector<Record> records;
    appendRecords(layersTopFirst, records);
    return records;
}

std::vector<int16_t> channelIds(const Record& record, int colorChannels) {
    std::vector<int16_t> ids{kTransparencyChannel};
    for (int16_t c = 0; c < colorChannels; ++c)
        ids.push_back(c);
    // An end marker points at its group, so without the kind check the group's mask would be
    // listed twice. RGB with a mask gives -1, 0, 1, 2, -2.
    if (record.kind != Record::Kind::GroupEnd && hasMaskPixels(*record.layer))
        ids.push_back(kMaskChannel);
    return ids;
}

std::vector<uint8_t> recordExtraData(const Record& record) {
    const bool isEnd = record.kind == Record::Kind::GroupEnd;
    const std::string name = isEnd ? kGroupEndName : record.layer->name;
    ByteWriter out;
    writeMaskData(out, isEnd ? nullptr : record.layer);
    out.u32(0);  // no blending ranges: blend over the full range
    writePascalName(out, name);
    writeUnicodeName(out, name);
    if (record.kind != Record::Kind::Pixels)
        writeSectionDivider(out, record);
    return out.take();
}

std::string pascalName(const std::string& utf8) {
    std::string ascii;
    // Stops at 255 characters, the most the length byte in writePascalName can state. A multi-byte
    // character becomes a single '_'.
    for (size_t i = 0; i < utf8.size() && ascii.size() < 255;) {
        const Utf8Step step = decodeUtf8(utf8, i);
        i += step.length;
        const char32_t cp = step.codePoint;
        ascii.push_back(cp >= 0x20 && cp < 0x7F ? static_cast<char>(cp) : '_');
    }
    return ascii;
}

}  // namespace psd::writer_detail
