// Reads a document's structure: header, colour mode data, image resources, layer
// records and where pixel data lies. Pixel data itself is only located, never decoded.
#include "psd/big_endian.h"
#include "psd/read/pixels.h"
#include "psd/read/records.h"
#include "psd/text_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace psd {
namespace {

// parseImageResources matches these ids; a resource with another id is stepped over by its size.
constexpr uint16_t kResourceIccProfile = 1039;
constexpr uint16_t kResourceTransparencyIndex = 1047;
constexpr uint16_t kResourceGlobalAngle = 1037;
constexpr uint16_t kResourceLayerComps = 1065;

// Reads the fixed fields in file order, then checks them. The checks come before later code sizes
// tables and buffers from these numbers. A failed check throws with the fields already written to
// doc, so a document that threw is not usable.
void parseHeader(ByteReader& in, DocumentData& doc) {
    if (in.remaining() < 4 || std::memcmp(in.current(), "8BPS", 4) != 0)
        throw Error("not a PSD or PSB document (no 8BPS signature)");
    in.skip(4);
    uint16_t version = in.u16();
    if (version != 1 && version != 2)
        throw Error("unsupported document version " + std::to_string(version));
    // Later parsing depends on this: it sets the width of section, channel and some block lengths,
    // the width of the RLE row counts, and the side limit.
    doc.largeDocument = version == 2;
    in.skip(6);
    doc.channels = in.u16();
    doc.height = in.u32();
    doc.width = in.u32();
    doc.depth = in.u16();
    uint16_t mode = in.u16();

    if (doc.channels < 1 || doc.channels > kMaxChannels)
        throw Error("header: channel count " + std::to_string(doc.channels) + " out of range");
    uint32_t limit = maxSide(doc.largeDocument);
    if (doc.width < 1 || doc.height < 1 || doc.width > limit || doc.height > limit)
        throw Error("header: image size " + std::to_string(doc.width) + "x" +
                    std::to_string(doc.height) + " outside 1.." + std::to_string(limit));
    if (doc.depth != 1 && doc.depth != 8 && doc.depth != 16 && doc.depth != 32)
        throw Error("header: unsupported depth " + std::to_string(doc.depth));
    // The raw number is tested before the cast, so doc.mode holds only values that the switches on
    // ColorMode know.
    if (!isKnownColorMode(mode))
        throw Error("header: unsupported colour mode " + std::to_string(mode));
    doc.mode = ColorMode(mode);
    // Together with the next check this ties depth 1 and Bitmap to each other: neither is accepted
    // without the other.
    if (doc.mode == ColorMode::Bitmap && doc.depth != 1)
        throw Error("header: Bitmap documents must have depth 1");
    if (doc.depth == 1 && doc.mode != ColorMode::Bitmap)
        throw Error("header: depth 1 is only valid for Bitmap documents");
    if (doc.channels < colorChannelCount(doc.mode))
        throw Error("header: too few channels for the colour mode");
}

void parseColorModeData(ByteReader& in, DocumentData& doc) {
    uint32_t length = in.u32();
    if (length > in.remaining())
        throw Error("truncated colour mode data");
    ByteReader data = in.block(length, "colour mode data");
    // Other modes may carry data here as well. It has already been stepped over by in.block, so
    // returning leaves the reader at the next section.
    if (doc.mode != ColorMode::Indexed)
        return;
    if (length < 768)
        throw Error("colour mode data: Indexed colour table shorter than 768 bytes");
    // The table is planar: 256 reds, then 256 greens, then 256 blues. Index 3 has its colour in
    // bytes 3, 259 and 515. Bytes after the first 768 are ignored.
    doc.colorTable.assign(data.current(), data.current() + 768);
}

void parseImageResources(ByteReader& in, DocumentData& doc) {
    uint32_t length = in.u32();
    if (length > in.remaining())
        throw Error("truncated image resources");
    ByteReader block = in.block(length, "image resources");
    // A tail of one to three bytes is too short for a signature and is left unread.
    while (block.remaining() >= 4) {
        block.skip(4);  // signature; several exist, all laid out alike
        uint16_t id = block.u16();
        uint8_t nameLength = block.u8();
        // The length byte and the name together take an even number of bytes. An empty name skips
        // 1 more byte (2 in all), a name of 3 skips 3 (4 in all), and a name of 4 skips 5 (6 in
        // all).
        block.skip(nameLength + ((nameLength + 1) & 1));  // padded to even with its length byte
        uint32_t size = block.u32();
        ByteReader data = block.block(size, "image resources");
        // Data of odd size is followed by one padding byte. The minimum accepts a last resource
        // whose padding was left out.
        block.skip(std::min<uint64_t>(size & 1, block.remaining()));
        // A repeated profile, index or angle replaces the earlier one. Layer comps keep the first,
        // since doc.layerComps is set from then on.
        if (id == kResourceIccProfile)
            doc.iccProfile.assign(data.current(), data.current() + size);
        else if (id == kResourceTransparencyIndex && size >= 2)
            doc.transparentIndex = data.u16();
        else if (id == kResourceGlobalAngle && size >= 4)
            doc.globalLightAngle = int32_t(data.u32());
        else if (id == kResourceLayerComps && !doc.layerComps) {
            // Only the place in the file and the size are kept here; the contents are not parsed.
            doc.layerCompsResource = BlockRef{"", data.filePosition(), size};
            doc.layerComps = std::make_shared<LayerCompsCache>();
        }
    }
}

// Only asked for version 2 documents. If a wide length were read as 4 bytes, a block under 4 GiB
// would seem empty, since those bytes are the high half. The walk would then land on the low half,
// find no signature there and drop the blocks that follow.
bool hasLongLength(const std::string& key) {
    // PSB widens these blocks' lengths to 8 bytes; the later ones are seen in Photoshop's files.
    static const char* const kLongKeys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                            "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD", "lnk3",
                                            "lnkE", "pths", "cinf", "extd", "extn", "artd", "FELS"};
    for (const char* k : kLongKeys)
        if (key == k)
            return true;
    return false;
}

// One block as handed to a visitor. Its reader spans just the block's own data, so a visitor may
// read part of it or none without disturbing the walk.
struct TaggedBlock {
    std::string key;
    ByteReader data;
};

// Walks additional layer information blocks; stops quietly at anything that is not a
// block signature, since some writers leave filler after the last block.
template <typename Visit>
void forEachTaggedBlock(ByteReader& in, bool largeDocument, uint64_t alignment, Visit visit) {
    // Twelve bytes are the signature, the key and a 4-byte length, the smallest block there can
    // be.
    while (in.remaining() >= 12 && (in.startsWith("8BIM") || in.startsWith("8B64"))) {
        in.skip(4);
        std::string key = in.tag();
        uint64_t length = in.length(largeDocument && hasLongLength(key));
        ByteReader data = in.block(length, in.section());
        // Padding up to the next multiple of alignment. With alignment 4, a length of 10 gives 2
        // and a length of 8 gives 0, thanks to the outer remainder; alignment 1 gives 0 for any
        // length.
        uint64_t padding = (alignment - length % alignment) % alignment;
        in.skip(std::min(padding, in.remaining()));
        visit(TaggedBlock{key, data});
    }
}

// The first byte tells which values follow. They are packed in this order with no gap for an
// absent one, so 0x05 means a density byte directly followed by a vector density byte. A value
// that is cut off leaves the mask's field as it was. The caller makes sure the first byte exists.
void readMaskParameters(ByteReader& data, LayerMask& mask) {
    const uint8_t present = data.u8();
    auto feather = [&]() {
        // The big-endian bits are loaded as an integer and copied into a double. NaN, infinity and
        // negative values become 0, which means no feather.
        const uint64_t bits = data.u64();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) && value > 0 ? value : 0.0;
    };
    if ((present & 0x01) && data.remaining() >= 1)
        mask.density = data.u8();
    if ((present & 0x02) && data.remaining() >= 8)
        mask.feather = feather();
    if ((present & 0x04) && data.remaining() >= 1)
        mask.vectorDensity = data.u8();
    if ((present & 0x08) && data.remaining() >= 8)
        mask.vectorFeather = feather();
}

void parseLayerMask(ByteReader& in, LayerRecord& record) {
    uint32_t length = in.u32();
    ByteReader data = in.block(length, "layer records");
    // 18 bytes are the smallest mask: a rectangle of 16, the default colour and the flags. The
    // block has been taken from the reader already, so returning early keeps the record in step.
    if (length < 18)
        return;  // 0: no mask
    record.mask.present = true;
    record.mask.rect.top = data.i32();
    record.mask.rect.left = data.i32();
    record.mask.rect.bottom = data.i32();
    record.mask.rect.right = data.i32();
    record.mask.defaultColor = data.u8();
    const uint8_t flags = data.u8();
    record.mask.disabled = (flags & 0x02) != 0;
    record.mask.fromVectorMask = (flags & 0x08) != 0;
    // Files have the user's own mask (when there is a vector mask too) before
    // the parameters, whatever the format's description says.
    if (length >= 36) {
        // The second mask takes another 18 bytes, which makes 36. Its flags and colour come before
        // its rectangle, the reverse of the first mask, so the two cannot share one reading order.
        LayerMask& real = record.realMask;
        const uint8_t realFlags = data.u8();
        real.present = true;
        real.disabled = (realFlags & 0x02) != 0;
        real.defaultColor = data.u8();
        real.rect.top = data.i32();
        real.rect.left = data.i32();
        real.rect.bottom = data.i32();
        real.rect.right = data.i32();
    }
    constexpr uint8_t kHasParameters = 0x10;
    if ((flags & kHasParameters) && data.remaining() >= 1)
        readMaskParameters(data, record.mask);
    // The parameters are stored once for the record, so the user's own mask takes over density and
    // feather. This must follow readMaskParameters, or it would copy the values from before they
    // were read.
    record.realMask.density = record.mask.density;
    record.realMask.feather = record.mask.feather;
}

// Takes the reader by value, so the caller's position does not move. A type above 3 counts as no
// section.
SectionType readSectionType(ByteReader data) {
    uint32_t type = data.u32();
    return type <= 3 ? SectionType(type) : SectionType::None;
}

// Reads one record and leaves the reader at the next. Channels get their id and length here; their
// offsets are known only once all records are read, and parseLayerInfo fills them in.
void readLayerRecord(ByteReader& in, const DocumentData& doc, LayerRecord& record) {
    record.bounds.top = in.i32();
    record.bounds.left = in.i32();
    record.bounds.bottom = in.i32();
    record.bounds.right = in.i32();
    uint16_t channelCount = in.u16();
    if (channelCount > kMaxChannels)
        in.fail("layer with " + std::to_string(channelCount) + " channels");
    record.channels.resize(channelCount);
    for (ChannelRef& channel : record.channels) {
        channel.id = in.i16();
        channel.length = in.length(doc.largeDocument);
    }
    in.need(12);  // a cut file is truncated, not damaged
    if (!in.startsWith("8BIM"))
        in.fail("blend mode signature missing");
    in.skip(4);  // signature
    record.blendKey = in.tag();
    record.opacity = in.u8();
    record.clipped = in.u8() != 0;
    uint8_t flags = in.u8();
    // The bit is set for a hidden layer, hence the inversion.
    record.visible = (flags & 0x02) == 0;
    in.skip(1);

    // Taking the extra data as a block moves the reader past all of it, so the next record starts
    // in the right place however much is understood below.
    ByteReader extra = in.block(in.u32(), "layer records");
    parseLayerMask(extra, record);
    const uint32_t rangesLength = extra.u32();
    record.blendingRanges.offset = extra.filePosition();
    extra.skip(rangesLength);
    record.blendingRanges.length = rangesLength;
    uint8_t nameLength = extra.u8();
    extra.need(nameLength);
    record.name = macRomanToUtf8(extra.current(), nameLength);
    // Length byte and name are padded together to a multiple of 4. A name of 5 gives 8, and 7 are
    // skipped because the length byte is already read; an empty name gives 4 and skips 3.
    uint64_t padded = (nameLength + 1 + 3) / 4 * 4;
    extra.skip(std::min<uint64_t>(padded - 1, extra.remaining()));

    // An lsdk block outranks lsct in either order: coming later it overwrites the section, coming
    // first it keeps lsct from being applied.
    bool haveNestedDivider = false;
    forEachTaggedBlock(extra, doc.largeDocument, 1, [&](TaggedBlock block) {
        if (block.key == "luni" && block.data.remaining() >= 4) {
            uint64_t units = block.data.u32();
            // The stored count is cut to what the block holds: a count of 10 with 12 bytes left
            // reads 6 units. The result replaces the Mac Roman name read above.
            units = std::min(units, block.data.remaining() / 2);
            record.name = utf16BigEndianToUtf8(block.data.current(), units);
        } else if (block.key == "lsdk" && block.data.remaining() >= 4) {
            record.section = readSectionType(block.data);
            haveNestedDivider = true;
        } else if (block.key == "lsct" && block.data.remaining() >= 4 && !haveNestedDivider) {
            record.section = readSectionType(block.data);
            block.data.skip(4);  // the type, read from a copy
            if (block.data.remaining() >= 8 && block.data.startsWith("8BIM")) {
                block.data.skip(4);
                record.sectionBlendKey = block.data.tag();
            }
        } else if (block.key == "iOpa" && block.data.remaining() >= 1) {
            record.fillOpacity = block.data.u8();
        } else if (block.key == "knko" && block.data.remaining() >= 1) {
            record.knockout = block.data.u8();
        } else if (block.key == "brst") {
            while (block.data.remaining() >= 4) {
                const uint32_t channel = block.data.u32();
                // Each listed channel sets one bit, so channels 0 and 2 give 5. Numbers from 32 up
                // are dropped, since shifting a 32-bit value that far is undefined.
                if (channel < 32)
                    record.restrictedChannels |= uint32_t(1) << channel;
            }
        } else {
            // Blocks not handled above are kept by position only. A known key with too little data
            // lands here too, as does an lsct after an lsdk.
            record.blocks.push_back(
                BlockRef{block.key, block.data.filePosition(), block.data.remaining()});
        }
    });
}

void checkLayerBounds(const Rect& rect, uint32_t limit, size_t index, const char* what) {
    // Inverted bounds occur in real files and mean "empty"; only sheer size is refused.
    if (rect.width() > limit || rect.height() > limit)
        throw Error("layer records: layer " + std::to_string(index) + " has " + what + " " +
                    std::to_string(rect.width()) + "x" + std::to_string(rect.height()) +
                    " over the limit of " + std::to_string(limit));
}

// The layer info structure: count, records, then every layer's channel data in order.
void parseLayerInfo(ByteReader& in, DocumentData& doc) {
    // No layer info at all. doc.records stays empty, which lets a later Lr16 or Lr32 block supply
    // the layers.
    if (in.remaining() < 2)
        return;
    // The sign is a flag and the magnitude is the count: -3 means three layers and a merged image
    // with transparency.
    int16_t count = in.i16();
    if (count < 0)
        doc.mergedHasTransparency = true;
    size_t layerCount = size_t(count < 0 ? -int(count) : int(count));
    // Checked before the vector is made, so a false count cannot allocate more records than the
    // bytes present could hold.
    if (layerCount * kSmallestLayerRecord > in.remaining())
        throw Error("truncated layer records");

    // A second reader over the same bytes, so that errors name the layer records. The outer one
    // catches up afterwards by the distance this one covered.
    ByteReader records(in.current(), in.remaining(), "layer records", in.filePosition());
    std::vector<LayerRecord> layers(layerCount);
    uint32_t limit = maxSide(doc.largeDocument);
    for (size_t i = 0; i < layerCount; ++i) {
        readLayerRecord(records, doc, layers[i]);
        checkLayerBounds(layers[i].bounds, limit, i, "bounds");
        if (layers[i].mask.present)
            checkLayerBounds(layers[i].mask.rect, limit, i, "mask");
        if (layers[i].realMask.present)
            checkLayerBounds(layers[i].realMask.rect, limit, i, "mask");
    }
    in.skip(records.position());

    // Channel data follows the last record without an index, in layer order and then channel
    // order, so offsets are a running sum. From position 1000, lengths of 10 and 20 give offsets
    // 1000 and 1010, and the next channel starts at 1030.
    for (LayerRecord& layer : layers) {
        for (ChannelRef& channel : layer.channels) {
            if (channel.length > in.remaining())
                throw Error("truncated channel data");
            channel.offset = in.filePosition();
            in.skip(channel.length);
        }
    }
    // Stored only once every channel is located, so an error on the way leaves doc.records
    // unchanged.
    doc.records = std::move(layers);
}

void parseLayerAndMaskInfo(ByteReader& in, DocumentData& doc) {
    uint64_t length = in.length(doc.largeDocument);
    // Parse what is there, so a cut file says which part is missing.
    bool cut = length > in.remaining();
    ByteReader section = in.block(std::min(length, in.remaining()), "layer and mask information");
    if (length == 0)
        return;

    uint64_t infoLength = section.length(doc.largeDocument);
    bool infoCut = infoLength > section.remaining();
    ByteReader info = section.block(std::min(infoLength, section.remaining()), "layer info");
    parseLayerInfo(info, doc);
    // Thrown after parsing the part that is there, so that a more exact error from parseLayerInfo
    // comes first.
    if (infoCut)
        throw Error("truncated layer info");

    if (section.remaining() >= 4) {
        section.skip(std::min<uint64_t>(section.u32(), section.remaining()));  // global layer mask
        // 16- and 32-bit documents keep their layers in a block of their own.
        forEachTaggedBlock(section, doc.largeDocument, 4, [&](TaggedBlock block) {
            // The block holds the same structure as the layer info. It is used only while no
            // layers have been found, so a second such block cannot replace them.
            if ((block.key == "Lr16" || block.key == "Lr32") && doc.records.empty())
                parseLayerInfo(block.data, doc);
            else if (block.key == "Mtrn" || block.key == "Mt16" || block.key == "Mt32")
                doc.mergedHasTransparency = true;
            else if (block.key == "Patt" || block.key == "Pat2" || block.key == "Pat3")
                doc.patternBlocks.push_back(
                    BlockRef{block.key, block.data.filePosition(), block.data.remaining()});
            else if (block.key == "lnk2" || block.key == "lnk3" || block.key == "lnkD" ||
                     block.key == "lnkE")
                doc.linkedFileBlocks.push_back(
                    BlockRef{block.key, block.data.filePosition(), block.data.remaining()});
        });
    }
    if (!doc.linkedFileBlocks.empty())
        doc.linkedFiles = std::make_shared<LinkedFileCache>();
    if (cut)
        throw Error("truncated layer and mask information");
}

// Checks that the merged image's data is all there. Only a document without layers
// needs it: some writers leave it short when there are layers.
void locateMergedImage(ByteReader& in, DocumentData& doc) {
    // Recorded for layered documents too, before the early return. It points at the compression
    // word, not at the pixels.
    doc.mergedImageOffset = in.filePosition();
    if (!doc.records.empty())
        return;
    ByteReader image(in.current(), in.remaining(), "merged image data", in.filePosition());
    uint16_t compression = image.u16();
    // Channels are stored one after another, so each has its own set of rows: 100 lines of 3
    // channels are 300 rows. The 64-bit factor keeps the product from overflowing.
    uint64_t rows = uint64_t(doc.height) * doc.channels;
    switch (compression) {
    case uint16_t(Compression::Raw):
        image.need(rowBytes(doc.width, doc.depth) * rows);
        return;
    case uint16_t(Compression::Rle): {
        int countSize = doc.largeDocument ? 4 : 2;
        // The byte counts of all rows come first, then the packed rows. For 300 rows the counts
        // take 600 bytes, or 1200 in a large document.
        image.need(rows * countSize);
        uint64_t total = 0;
        for (uint64_t r = 0; r < rows; ++r)
            total += doc.largeDocument ? image.u32() : image.u16();
        // Reading the counts has moved the reader to the first packed byte, so the sum is measured
        // from there.
        image.need(total);
        return;
    }
    case uint16_t(Compression::Zip):
    case uint16_t(Compression::ZipPrediction):
        // The deflated size is not stored, so without inflating only an empty stream can be told
        // apart.
        if (image.remaining() == 0)
            image.failTruncated();
        return;
    default:
        image.fail("unknown compression " + std::to_string(compression));
    }
}

}  // namespace

// The sections must be read in this order: each starts where the one before ends, and the later
// ones need the version, mode and depth from the header. Each gets a reader of its own, so an
// error names the section it arose in.
void parseDocument(DocumentData& doc) {
    ByteReader in(doc.bytes, doc.size, "header");
    // 26 bytes is the whole header. A shorter file that has the signature is reported as cut,
    // otherwise as a foreign format.
    if (doc.size < 26) {
        if (doc.size >= 4 && std::memcmp(doc.bytes, "8BPS", 4) == 0)
            throw Error("truncated header");
        throw Error("not a PSD or PSB document (no 8BPS signature)");
    }
    parseHeader(in, doc);
    ByteReader rest(in.current(), in.remaining(), "colour mode data", in.filePosition());
    parseColorModeData(rest, doc);
    ByteReader resources(rest.current(), rest.remaining(), "image resources", rest.filePosition());
    parseImageResources(resources, doc);
    ByteReader layers(resources.current(), resources.remaining(), "layer and mask information",
                      resources.filePosition());
    parseLayerAndMaskInfo(layers, doc);
    // Continues with the same reader, which now stands just after the layer section.
    locateMergedImage(layers, doc);
    doc.layers = buildLayerTree(doc.records);
}

}  // namespace psd
