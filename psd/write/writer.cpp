/*
 * Writes a whole PSD or PSB document from a layer tree. Validator first walks the tree and throws
 * on bad input; DocumentWriter relies on those checks and then emits the sections in file order
 * through an OutFile. Layer records come before all channel data, so each record hands back
 * handles to its channel length fields, which are set once that data is written. Pixel data takes
 * one of two paths: encoded in memory during a single pass over the rows, or streamed with one
 * pass per channel when it exceeds heldChannelBytes. writeDocument adds a temporary file and a
 * rename around this, while writeDocumentTo writes straight into the caller's sink.
 */
#include "psd/write/writer.h"

#include "psd/write/composite.h"
#include "psd/write/encode.h"
#include "psd/write/file.h"
#include "psd/write/records.h"
#include "psd/write/rows.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace psd {

namespace {

using namespace writer_detail;

constexpr uint16_t kResolutionInfo = 1005;

// Gives the same wording as OutFile::fail, for errors found while no OutFile is at hand.
[[noreturn]] void invalid(const std::string& path, const std::string& reason) {
    throw WriteError("cannot write '" + path + "': " + reason);
}

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Checks every layer before the file is touched, so bad input leaves no file.
class Validator {
public:
    Validator(const std::string& path, const WriteOptions& options)
        : path_(path), options_(options), maxSide_(int32_t(maxSide(options.psb))) {}

    // Mode and depth are checked before the layers because the layer checks build on them: the
    // mode sets the samples per pixel, and any depth other than 8 is treated as 16 further down.
    void document(int32_t width, int32_t height, const std::vector<WriteLayer>& layers) {
        format();
        if (options_.depth != 8 && options_.depth != 16)
            invalid(path_, "the depth must be 8 or 16 bits, not " + std::to_string(options_.depth));
        if (width < 1 || height < 1 || width > maxSide_ || height > maxSide_)
            invalid(path_, "a canvas of " + sizeText(width, height) + " is outside 1.." +
                               std::to_string(maxSide_) + " pixels a side" +
                               (options_.psb ? "" : " (larger ones need PSB)"));
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (!(options_.resolutionDpi > 0 && options_.resolutionDpi < kMaxResolutionDpi))
            invalid(path_, "the resolution must be between 0 and " +
                               std::to_string(int(kMaxResolutionDpi)) + " dpi");
        layerList(layers);
        // records_ is complete only after layerList has walked the tree. The limit also matters to
        // layerInfo, which stores the count in 16 bits.
        if (records_ > kMaxLayerRecords)
            invalid(path_, "too many layers and groups (" + std::to_string(records_) +
                               " records, at most " + std::to_string(kMaxLayerRecords) + ")");
    }

private:
    // The file's values could name more, but only these are laid out here.
    void format() {
        const ColorMode mode = options_.mode;
        if (mode != ColorMode::RGB && mode != ColorMode::CMYK)
            invalid(path_, std::string("the colour mode ") + colorModeName(mode) + " (" +
                               std::to_string(int(mode)) + ") is not written; use RGB or CMYK");
        compressionWritten(options_.compression);
    }

    void compressionWritten(Compression compression) const {
        if (compression != Compression::Raw && compression != Compression::Rle &&
            compression != Compression::Zip)
            invalid(path_, std::string("the compression ") + compressionName(compression) + " (" +
                               std::to_string(int(compression)) +
                               ") is not written; use Raw, RLE or ZIP");
    }

    void layerList(const std::vector<WriteLayer>& layers) {
        for (const WriteLayer& layer : layers) {
            if (layer.compression)
                compressionWritten(*layer.compression);
            // A group takes two records, its end marker and its own, just as flattenLayers
            // produces them. A group holding three plain layers counts as 5.
            records_ += layer.isGroup ? 2 : 1;
            if (layer.isGroup)
                layerList(layer.children);
            else
                pixels(layer);
            // Applies to groups too: their pixels are not looked at, but their masks are written.
            if (layer.hasMask)
                mask(layer);
        }
    }

    void rectangle(const WriteLayer& layer, const char* what, int64_t left, int64_t top,
                   int64_t width, int64_t height) {
        const std::string size = sizeText(width, height);
        if (width < 0 || height < 0 || width > maxSide_ || height > maxSide_)
            invalid(path_, "layer '" + layer.name + "' has a " + what + " of " + size +
                               ", outside 0.." + std::to_string(maxSide_) + " pixels a side");
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        // The parameters are 64-bit so this sum cannot overflow while being tested. Passing it is
        // what lets layerRecord and writeMaskData add top + height and left + width in 32 bits.
        // Negative positions are allowed.
        if (left + width > kMax || top + height > kMax)
            invalid(path_, "layer '" + layer.name + "' has a " + what +
                               " that ends past the largest coordinate");
    }

    template <typename Sample>
    void sampleCount(const WriteLayer& layer, const char* what, const std::vector<Sample>& samples,
                     size_t expected) {
        if (samples.size() != expected)
            invalid(path_, "layer '" + layer.name + "' has " + std::to_string(samples.size()) +
                               " " + what + " samples, " + std::to_string(expected) + " expected");
    }

    void pixels(const WriteLayer& layer) {
        rectangle(layer, "size", layer.left, layer.top, layer.width, layer.height);
        // A layer without area is accepted whatever its sample vectors hold, as they are not read
        // later.
        if (!hasPixels(layer))
            return;
        // The cast comes first so that the whole product is computed in size_t. A 10x10 RGB layer
        // needs 10 * 10 * 4 = 400 samples, transparency included.
        const size_t expected =
            static_cast<size_t>(layer.width) * layer.height * samplesPerPixel(options_.mode);
        const bool eightBit = options_.depth == 8;
        const bool held = eightBit ? !layer.pixels.empty() : !layer.pixels16.empty();
        // Held samples take precedence over the row source, as in LayerRowReader::row, so their
        // count is checked even when `rows` is set. With neither present, the count check below
        // fails on 0 samples.
        if (!held && layer.rows)
            return;
        if (eightBit)
            sampleCount(layer, "8-bit pixel", layer.pixels, expected);
        else
            sampleCount(layer, "16-bit pixel", layer.pixels16, expected);
    }

    void mask(const WriteLayer& layer) {
        const WriteMask& m = layer.mask;
        rectangle(layer, "mask", m.left, m.top, m.width, m.height);
        // Masks have no row source, so their samples must be held in the vector for the chosen
        // depth. A mask without area expects an empty one.
        const size_t expected = static_cast<size_t>(m.width) * m.height;
        if (options_.depth == 8)
            sampleCount(layer, "8-bit mask", m.values, expected);
        else
            sampleCount(layer, "16-bit mask", m.values16, expected);
    }

    // References, so path and options must outlive the validator; both callers use it as a
    // temporary within one statement.
    const std::string& path_;
    const WriteOptions& options_;
    int32_t maxSide_;
    size_t records_ = 0;
};

// Channel rows as the file stores them: planar, big-endian, CMYK inverted
// (the format keeps 0 for full ink).
class ChannelRowBuilder {
public:
    ChannelRowBuilder(int depth, bool cmyk) : depth_(depth), cmyk_(cmyk) {}

    // Picks one channel out of samples that lie `stride` apart, starting at `index`. The returned
    // span views row_, which the next call on this builder overwrites, so it has to be consumed
    // first. Transparency and masks pass isColor as false and are never inverted.
    template <typename Sample>
    std::span<const uint8_t> fromInterleaved(std::span<const Sample> samples, int stride, int index,
                                             bool isColor) {
        const size_t pixels = samples.size() / stride;
        const bool invert = cmyk_ && isColor;
        row_.resize(pixels * sizeof(Sample));
        uint8_t* out = row_.data();
        for (size_t x = 0; x < pixels; ++x) {
            Sample value = samples[x * stride + index];
            // ~ works on the value promoted to int, so the cast is needed to drop the upper bits:
            // an 8-bit 0 becomes 255 and 255 becomes 0.
            if (invert)
                value = static_cast<Sample>(~value);
            store(out, x, value);
        }
        return row_;
    }

    // Composite values 0..1 (ink amounts in CMYK) rounded to samples.
    std::span<const uint8_t> fromComposite(const std::vector<float>& values, int stride,
                                           int index) {
        const size_t pixels = values.size() / stride;
        const float max = depth_ == 8 ? 255.0f : 65535.0f;
        row_.resize(pixels * (depth_ / 8));
        for (size_t x = 0; x < pixels; ++x) {
            // Clamping before scaling keeps the rounded sample within the type. At 8 bits 0.5
            // gives 127.5, rounded to 128, and in CMYK 255 - 128 = 127 is stored.
            const float v = std::clamp(values[x * stride + index], 0.0f, 1.0f);
            auto sample = static_cast<uint32_t>(std::lround(v * max));
            if (cmyk_)
                sample = static_cast<uint32_t>(max) - sample;
            if (depth_ == 8)
                store(row_.data(), x, static_cast<uint8_t>(sample));
            else
                store(row_.data(), x, static_cast<uint16_t>(sample));
        }
        return row_;
    }

private:
    // The sample type selects the overload. x counts samples, not bytes, hence the factor 2 in the
    // 16-bit one.
    static void store(uint8_t* out, size_t x, uint8_t value) { out[x] = value; }
    static void store(uint8_t* out, size_t x, uint16_t value) {
        storeBigEndian(out + 2 * x, value, 2);
    }

    int depth_;
    bool cmyk_;
    std::vector<uint8_t> row_;
};

// Writes one validated document, front to back, with a single call of write(). It keeps references
// to the layers and options, which must not change meanwhile: the layers are gone through several
// times, for records, channel data and the merged image, and the passes have to agree.
class DocumentWriter {
public:
    DocumentWriter(ByteSink& sink, const std::string& shownPath, int32_t width, int32_t height,
                   const std::vector<WriteLayer>& layers, const WriteOptions& options)
        : file_(sink, shownPath, options.psb),
          width_(width),
          height_(height),
          layers_(layers),
          options_(options),
          colors_(samplesPerPixel(options.mode) - 1),
          rows_(options.depth, options.mode == ColorMode::CMYK) {}

    // The calls follow the order of the sections in the file. finish() comes last because the
    // reserved length fields hold zeros until then.
    void write() {
        header();
        file_.u32(0);  // no colour mode data for RGB and CMYK
        imageResources();
        layerAndMaskInformation();
        mergedImage();
        file_.finish();
    }

private:
    // PSB widens the section, layer info and channel lengths from 4 to 8 bytes. Lengths written
    // with a plain u32, such as those of the image resources and the extra data, stay at 4.
    bool wide() const { return options_.psb; }

    void header() {
        file_.text("8BPS");
        file_.u16(options_.psb ? 2 : 1);
        file_.zeros(6);
        // Counts the colours without transparency, matching the colors_ channels that mergedImage
        // writes.
        file_.u16(static_cast<uint16_t>(colors_));
        file_.u32(static_cast<uint32_t>(height_));
        file_.u32(static_cast<uint32_t>(width_));
        file_.u16(static_cast<uint16_t>(options_.depth));
        file_.u16(static_cast<uint16_t>(options_.mode));
    }

    void imageResources() {
        constexpr uint32_t kResolutionSize = 16;
        // One resource block: signature 4, id 2, name 2, size 4 and data 16, so 28 bytes. The data
        // is 4 + 2 + 2 bytes for each of the two axes.
        file_.u32(4 + 2 + 2 + 4 + kResolutionSize);
        file_.text("8BIM");
        file_.u16(kResolutionInfo);
        file_.u16(0);  // empty name, padded to even
        file_.u32(kResolutionSize);
        // Fixed point with 16 fraction bits: 72 dpi is stored as 72 * 65536 = 4718592.
        const auto fixed = static_cast<uint32_t>(std::lround(options_.resolutionDpi * 65536.0));
        for (int axis = 0; axis < 2; ++axis) {
            file_.u32(fixed);
            file_.u16(1);  // pixels per inch
            file_.u16(1);  // shown in inches
        }
    }

    void layerAndMaskInformation() {
        const size_t sectionLength = file_.reserveLength(wide());
        // Taken after the length field, so the length leaves out the field itself but covers the
        // nested layer info field. Without layers a PSD gets 4 + 4 = 8 here, a PSB 8 + 4 = 12.
        const uint64_t sectionStart = file_.position();
        layerInfo();
        file_.u32(0);  // no global layer mask
        file_.setLength(sectionLength, file_.position() - sectionStart);
    }

    void layerInfo() {
        const size_t infoLength = file_.reserveLength(wide());
        const uint64_t infoStart = file_.position();
        // Both loops below use this one list, so the channel data follows in the same order as the
        // records, and channelLengths[i] belongs to records[i].
        const std::vector<Record> records = flattenLayers(layers_);
        if (records.empty()) {
            file_.setLength(infoLength, 0);
            return;
        }
        file_.u16(static_cast<uint16_t>(records.size()));
        std::vector<std::vector<size_t>> channelLengths;
        channelLengths.reserve(records.size());
        for (const Record& record : records)
            channelLengths.push_back(layerRecord(record));
        for (size_t i = 0; i < records.size(); ++i)
            channelData(records[i], channelLengths[i]);
        // The outer % 4 turns a padding of 4 into 0 when the data is already aligned; a remainder
        // of 1 gives 3 zeros. The padding is part of the layer info length set next.
        file_.zeros((4 - (file_.position() - infoStart) % 4) % 4);
        file_.setLength(infoLength, file_.position() - infoStart);
    }

    // Writes the record; returns the length fields of its channels.
    std::vector<size_t> layerRecord(const Record& record) {
        const WriteLayer& layer = *record.layer;
        // Groups, end markers and layers without area get an empty rectangle. channelData tests
        // the same condition and writes no pixel rows for them, so the two must stay in step.
        const bool pixels = record.kind == Record::Kind::Pixels && hasPixels(layer);
        file_.i32(pixels ? layer.top : 0);
        file_.i32(pixels ? layer.left : 0);
        file_.i32(pixels ? layer.top + layer.height : 0);
        file_.i32(pixels ? layer.left + layer.width : 0);
        const std::vector<int16_t> ids = channelIds(record, colors_);
        file_.u16(static_cast<uint16_t>(ids.size()));
        std::vector<size_t> lengths;
        for (int16_t id : ids) {
            file_.u16(static_cast<uint16_t>(id));
            // The data size is not known yet. The handles are collected in the order of
            // channelIds, and the data functions call channelIds again and match the handles by
            // index.
            lengths.push_back(file_.reserveLength(wide()));
        }
        const bool isEnd = record.kind == Record::Kind::GroupEnd;
        file_.text("8BIM");
        file_.text(record.kind == Record::Kind::Group ? "pass" : "norm");
        // An end marker's layer pointer leads to the group, so opacity and visibility are
        // overridden here to keep the group's settings off the marker.
        file_.u8(isEnd ? 255 : layer.opacity);
        file_.u8(0);  // base, not clipped
        constexpr uint8_t kHidden = 0x02;
        file_.u8(!isEnd && !layer.visible ? kHidden : 0);
        file_.u8(0);
        const std::vector<uint8_t> extra = recordExtraData(record);
        file_.u32(static_cast<uint32_t>(extra.size()));
        file_.bytes(extra);
        return lengths;
    }

    void channelData(const Record& record, const std::vector<size_t>& lengths) {
        if (record.kind != Record::Kind::Pixels || !hasPixels(*record.layer)) {
            emptyChannels(record, lengths);
            return;
        }
        if (options_.depth == 8)
            pixelChannels<uint8_t>(record, lengths);
        else
            pixelChannels<uint16_t>(record, lengths);
    }

    void emptyChannels(const Record& record, const std::vector<size_t>& lengths) {
        const std::vector<int16_t> ids = channelIds(record, colors_);
        for (size_t i = 0; i < ids.size(); ++i) {
            // A group or a layer without area can still carry a mask with samples, which is
            // written in full.
            if (ids[i] == kMaskChannel) {
                maskChannel(*record.layer, lengths[i]);
                continue;
            }
            file_.u16(0);  // raw, no rows
            // The 2 bytes are the compression code itself.
            file_.setLength(lengths[i], 2);
        }
    }

    // Whether channels of `rows` x `rowBytes` (as many as `channels`) are
    // written as they are made, a pass over the rows each, rather than held
    // encoded and written together after one pass: layers too large to hold
    // (ZIP channels are compressed whole and always held).
    bool streams(Compression compression, uint64_t rows, uint64_t rowBytes, int channels) const {
        // Compares the uncompressed size of all channels together, in 64 bits: an 8-bit RGB layer
        // of 1000x1000 with transparency counts as 4,000,000 bytes. A size equal to the limit is
        // still held.
        return compression != Compression::Zip &&
               rows * rowBytes * uint64_t(channels) > options_.heldChannelBytes;
    }

    // Reads the layer once, row by row, encoding every channel as it goes; a
    // layer too large for that is read once for each channel.
    Compression compressionOf(const WriteLayer& layer) const {
        // A layer's own setting wins over the document's, for its mask as well as for its pixels.
        return layer.compression.value_or(options_.compression);
    }

    template <typename Sample>
    void pixelChannels(const Record& record, const std::vector<size_t>& lengths) {
        const WriteLayer& layer = *record.layer;
        const Compression compression = compressionOf(layer);
        if (streams(compression, uint64_t(layer.height), uint64_t(layer.width) * sizeof(Sample),
                    colors_ + 1))
            return streamedChannels<Sample>(record, lengths);
        const int stride = colors_ + 1;
        // One encoder per interleaved sample, colours first and transparency last, all sharing
        // zlib_.
        std::vector<ChannelEncoder> encoders(stride, ChannelEncoder(compression, wide(), &zlib_));
        for (ChannelEncoder& encoder : encoders)
            encoder.reserve(layer.height, size_t(layer.width) * sizeof(Sample));
        LayerRowReader<Sample> reader(layer, stride);
        for (int32_t y = 0; y < layer.height; ++y) {
            const std::span<const Sample> row = reader.row(y);
            // rows_ has a single buffer, so each channel's row goes to its encoder before the next
            // one is built.
            for (int index = 0; index < stride; ++index)
                encoders[index].addRow(rows_.fromInterleaved(row, stride, index, index < colors_));
        }
        const std::vector<int16_t> ids = channelIds(record, colors_);
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == kMaskChannel) {
                maskChannel(layer, lengths[i]);
                continue;
            }
            // The file wants transparency first, but it is the last sample of a pixel. In RGB, id
            // -1 picks encoder 3, while ids 0 to 2 pick their own number.
            ChannelEncoder& encoder = encoders[ids[i] == kTransparencyChannel ? colors_ : ids[i]];
            encoder.finish();
            writeChannel(encoder, lengths[i]);
            encoder = ChannelEncoder(compression, wide(), &zlib_);  // frees it now
        }
    }

    // Trades time for memory: the layer is read from row 0 again for each channel. A row source
    // must therefore deliver the same rows on each pass.
    template <typename Sample>
    void streamedChannels(const Record& record, const std::vector<size_t>& lengths) {
        const WriteLayer& layer = *record.layer;
        const Compression compression = compressionOf(layer);
        const int stride = colors_ + 1;
        const std::vector<int16_t> ids = channelIds(record, colors_);
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == kMaskChannel) {
                maskChannel(layer, lengths[i]);
                continue;
            }
            const int index = ids[i] == kTransparencyChannel ? colors_ : ids[i];
            // Taken before the compression code, so the channel length covers the code, any row
            // counts and the data.
            const uint64_t start = file_.position();
            file_.u16(static_cast<uint16_t>(compression));
            // Row counts precede the data they describe, so their room is reserved in the file
            // first and the stream is told where it lies.
            ChannelStream stream(file_, compression, wide(),
                                 ChannelStream::reserveRowCounts(file_, compression, wide(),
                                                                 uint64_t(layer.height)));
            LayerRowReader<Sample> reader(layer, stride);
            for (int32_t y = 0; y < layer.height; ++y)
                stream.addRow(rows_.fromInterleaved(reader.row(y), stride, index, index < colors_));
            stream.finish();
            file_.setLength(lengths[i], file_.position() - start);
        }
    }

    // Masks are encoded in memory even when the layer's pixels are streamed. Reached from all
    // three channel functions, so masks of groups and of empty layers come through here too.
    void maskChannel(const WriteLayer& layer, size_t length) {
        ChannelEncoder encoder(compressionOf(layer), wide(), &zlib_);
        if (options_.depth == 8)
            encodeMaskRows(layer.mask, layer.mask.values, encoder);
        else
            encodeMaskRows(layer.mask, layer.mask.values16, encoder);
        encoder.finish();
        writeChannel(encoder, length);
    }

    template <typename Sample>
    void encodeMaskRows(const WriteMask& mask, const std::vector<Sample>& values,
                        ChannelEncoder& encoder) {
        const auto width = static_cast<size_t>(mask.width);
        for (int32_t y = 0; y < mask.height; ++y) {
            const std::span<const Sample> row(values.data() + y * width, width);
            // A mask is a single plane, hence stride 1 and index 0.
            encoder.addRow(rows_.fromInterleaved(row, 1, 0, false));
        }
    }

    void writeChannel(const ChannelEncoder& encoder, size_t length) {
        file_.u16(encoder.compressionCode());
        file_.bytes(encoder.rowCounts());
        file_.bytes(encoder.data());
        // The 2 is the compression code; encodedSize has to account for both the row counts and
        // the data written above.
        file_.setLength(length, 2 + encoder.encodedSize());
    }

    // All channels share one compression code; with RLE every channel's row
    // counts come first, then every channel's data. ZIP is not used here, as
    // many readers only take raw or RLE merged images.
    void mergedImage() {
        // ZIP falls back to RLE here, so the merged image may use another compression than the
        // layers.
        const Compression compression =
            options_.compression == Compression::Raw ? Compression::Raw : Compression::Rle;
        if (streams(compression, uint64_t(height_), uint64_t(width_) * (options_.depth / 8),
                    colors_))
            return streamedMergedImage(compression);
        // Compression is Raw or RLE at this point, so the encoders get no ZlibCompressor.
        std::vector<ChannelEncoder> encoders(colors_, ChannelEncoder(compression, wide(), nullptr));
        for (ChannelEncoder& encoder : encoders)
            encoder.reserve(height_, size_t(width_) * (options_.depth / 8));
        Compositor compositor(layers_, width_, options_);
        for (int32_t y = 0; y < height_; ++y) {
            const std::vector<float>& row = compositor.row(y);
            for (int c = 0; c < colors_; ++c)
                encoders[c].addRow(rows_.fromComposite(row, colors_, c));
        }
        // Any encoder could supply the shared code, as all were made with the same compression.
        // Validation admits just RGB and CMYK, so encoders[0] exists.
        file_.u16(encoders[0].compressionCode());
        for (const ChannelEncoder& encoder : encoders)
            file_.bytes(encoder.rowCounts());
        for (const ChannelEncoder& encoder : encoders)
            file_.bytes(encoder.data());
    }

    // The composite made again for each channel, written as it is made.
    void streamedMergedImage(Compression compression) {
        file_.u16(static_cast<uint16_t>(compression));
        // Reserves the counts of all channels in one block, since they precede the first channel's
        // data.
        const uint64_t counts = ChannelStream::reserveRowCounts(
            file_, compression, wide(), uint64_t(height_) * uint64_t(colors_));
        // A count takes 2 bytes per row in PSD and 4 in PSB. For an RGB PSD 100 rows high, each
        // channel has 200 bytes of counts, and channel 2 starts 400 bytes into the block.
        const uint64_t channelCounts = uint64_t(height_) * (wide() ? 4 : 2);
        for (int c = 0; c < colors_; ++c) {
            ChannelStream stream(file_, compression, wide(), counts + uint64_t(c) * channelCounts);
            // A new compositor starts over at the top row, so the layers are blended colors_ times
            // in total.
            Compositor compositor(layers_, width_, options_);
            for (int32_t y = 0; y < height_; ++y)
                stream.addRow(rows_.fromComposite(compositor.row(y), colors_, c));
            stream.finish();
        }
    }

    OutFile file_;
    int32_t width_;
    int32_t height_;
    const std::vector<WriteLayer>& layers_;
    const WriteOptions& options_;
    int colors_;
    ChannelRowBuilder rows_;
    ZlibCompressor zlib_;
};

}  // namespace

void writeDocument(const std::string& path, int32_t width, int32_t height,
                   const std::vector<WriteLayer>& layers, const WriteOptions& options) {
    // Runs before the temporary file is created, so rejected input leaves nothing on disk.
    Validator(path, options).document(width, height, layers);
    // A failed write must not destroy the file it was meant to replace.
    const std::string tempPath = path + ".partial";
    try {
        // Declared inside the try block so that an exception destroys the sink, and with it closes
        // the file, before the handler removes it.
        writer_detail::FileSink sink(tempPath);
        if (!sink.isOpen())
            invalid(path, sink.failure());
        // The sink writes to the temporary name, but errors mention the path the caller asked for.
        DocumentWriter(sink, path, width, height, layers, options).write();
        // Closed explicitly because buffered bytes may fail to reach the disk only now, and the
        // destructor would ignore that failure. Without this check an incomplete file could be
        // renamed over the target.
        if (!sink.close())
            invalid(path, sink.failure());
    } catch (...) {
        std::remove(tempPath.c_str());
        throw;
    }
    if (std::rename(tempPath.c_str(), path.c_str()) != 0) {
        // Saved first, because remove may change errno.
        const int error = errno;
        std::remove(tempPath.c_str());
        invalid(path, std::strerror(error));
    }
}

void writeDocumentTo(ByteSink& sink, const std::string& shownPath, int32_t width, int32_t height,
                     const std::vector<WriteLayer>& layers, const WriteOptions& options) {
    // There is no temporary file on this path: if writing fails, whatever was already appended
    // stays in the sink. The sink must also accept overwrites at earlier offsets, as finish() goes
    // back to fill in the lengths.
    Validator(shownPath, options).document(width, height, layers);
    DocumentWriter(sink, shownPath, width, height, layers, options).write();
}

}  // namespace psd
