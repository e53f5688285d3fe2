/*
 * Turns a layer's pattern settings into a Fill that gives straight RGBA floats row by row.
 * patternFill checks the settings and asks findPattern for the pixels, which come from the
 * document's shared cache or, failing that, from readPattern's walk over the pattern blocks. A
 * matching item passes through readHeader, then readImage and readChannel, which gather its planes
 * into 8-bit RGBA. The size checks in readPattern must come before readImage allocates and before
 * PatternFill divides by the width and height. The finished fill shares ownership of its pattern.
 */
#include "psd/render/patterns.h"

#include "psd/big_endian.h"
#include "psd/format.h"
#include "psd/read/channel.h"
#include "psd/read/descriptor.h"

#include <algorithm>
#include <cmath>

namespace psd {
namespace {

// A pattern's header up to its pixels: version, mode, size, name and id.
struct PatternHeader {
    // Kept as the raw number from the file, so that readable() can turn down modes the renderer
    // doesn't handle.
    uint32_t mode = 0;
    uint32_t width = 0, height = 0;
    std::string id;
    std::vector<uint8_t> colorTable;  // indexed: 256 red, green, blue triples
};

PatternHeader readHeader(ByteReader& in) {
    PatternHeader header;
    if (in.u32() != 1)
        throw Error(std::string(in.section()) + ": unknown pattern version");
    header.mode = in.u32();
    // Height is stored before width.
    header.height = in.u16();
    header.width = in.u16();
    in.skip(uint64_t(in.u32()) * 2);  // its name, UTF-16
    const uint8_t idLength = in.u8();
    // current() doesn't advance the reader, so the length is checked before the raw bytes are
    // touched and skipped by hand afterwards.
    in.need(idLength);
    header.id.assign(reinterpret_cast<const char*>(in.current()), idLength);
    in.skip(idLength);
    // The table stays empty in other modes, and readImage tells indexed pixels from grey ones by
    // that.
    if (header.mode == uint32_t(ColorMode::Indexed)) {
        in.need(256 * 3);
        header.colorTable.assign(in.current(), in.current() + 256 * 3);
        in.skip(256 * 3 + 4);
    }
    return header;
}

// One channel of the pattern's image: null when not written.
struct PatternChannel {
    bool written = false;
    std::vector<uint8_t> samples;  // width * height
};

PatternChannel readChannel(ByteReader& in, uint32_t width, uint32_t height) {
    PatternChannel channel;
    // An unwritten channel ends at this flag, so the reader already stands at the next one.
    if (in.u32() == 0)
        return channel;  // not written
    const uint32_t length = in.u32();
    if (length == 0)
        return channel;
    // The block bounds the channel by its stated length, so the next channel starts in the right
    // place however much of this one the decoder uses.
    ByteReader body = in.block(length, in.section());
    const uint32_t depth = body.u32();
    const uint32_t top = body.u32(), left = body.u32(), bottom = body.u32(), right = body.u32();
    const uint16_t pixelDepth = body.u16();
    const uint8_t compression = body.u8();
    if (depth != 8 || pixelDepth != 8)
        throw Unsupported("a pattern of " + std::to_string(pixelDepth) + "-bit samples");
    // Widened to 64 bits, a bottom above its top gives a negative height, which can't match,
    // rather than wrapping to a large one.
    if (int64_t(bottom) - top != int64_t(height) || int64_t(right) - left != int64_t(width))
        throw Error(std::string(in.section()) + ": a channel's size is not the pattern's");
    if (compression > uint8_t(Compression::Rle))
        throw Unsupported("a pattern compressed with ZIP");
    const ChannelGeometry geometry{width, height, 8, false};
    const Samples samples =
        decodePlanes(body.current(), body.remaining(), Compression(compression), geometry, 1);
    channel.written = true;
    channel.samples.assign(samples.data(), samples.data() + geometry.planeBytes());
    return channel;
}

// The pattern's pixels from its image: colour channels in order, then the
// first written channel after them as its transparency.
std::shared_ptr<Pattern> readImage(ByteReader& in, const PatternHeader& header) {
    if (in.u32() != 3)
        throw Error(std::string(in.section()) + ": unknown pattern image version");
    ByteReader image = in.block(in.u32(), in.section());
    image.skip(16);  // its rectangle: the channels give theirs
    const uint32_t count = image.u32();
    if (count > uint32_t(kMaxChannels))
        throw Error(std::string(in.section()) + ": " + std::to_string(count) + " channels");
    const bool rgb = header.mode == uint32_t(ColorMode::RGB);
    const size_t colours = rgb ? 3 : 1;
    // Unwritten channels leave no gap here: an RGB pattern with its first three channels and a
    // much later one written holds four entries, the last being its transparency. The loop stops
    // at one more than the colours. The check on count above also keeps count + 2 from
    // overflowing.
    std::vector<PatternChannel> channels;
    // Channels past the transparency are never used: not decoded.
    for (uint32_t i = 0; i < count + 2 && channels.size() <= colours; ++i) {
        PatternChannel channel = readChannel(image, header.width, header.height);
        if (channel.written)
            channels.push_back(std::move(channel));
    }
    if (channels.size() < colours)
        throw Error(std::string(in.section()) + ": colour channels missing");
    auto pattern = std::make_shared<Pattern>();
    pattern->width = header.width;
    pattern->height = header.height;
    const size_t pixels = size_t(header.width) * header.height;
    pattern->rgba.resize(pixels * 4);
    // The pointer stays valid because the vector no longer grows.
    const PatternChannel* alpha = channels.size() > colours ? &channels[colours] : nullptr;
    for (size_t p = 0; p < pixels; ++p) {
        uint8_t* out = pattern->rgba.data() + p * 4;
        if (rgb) {
            for (size_t c = 0; c < 3; ++c)
                out[c] = channels[c].samples[p];
        } else if (!header.colorTable.empty()) {
            // The highest index, 255, reaches byte 255 * 3 + 2 = 767, the last of the 768 in the
            // table.
            const uint8_t index = channels[0].samples[p];
            for (size_t c = 0; c < 3; ++c)
                out[c] = header.colorTable[size_t(index) * 3 + c];
        } else {
            out[0] = out[1] = out[2] = channels[0].samples[p];
        }
        out[3] = alpha ? alpha->samples[p] : 255;
    }
    return pattern;
}

// Ids compare without the terminating NULs some writers keep.
std::string trimmed(std::string id) {
    while (!id.empty() && id.back() == '\0')
        id.pop_back();
    return id;
}

// Repeats the pattern in both directions from an origin in canvas coordinates. The pattern must be
// non-null with at least one pixel.
class PatternFill : public Fill {
public:
    PatternFill(std::shared_ptr<const Pattern> pattern, int64_t originX, int64_t originY,
                double scale)
        : pattern_(std::move(pattern)), originX_(originX), originY_(originY), scale_(scale) {}

    void row(int32_t y, int32_t left, int32_t width, float* rgba) const override {
        // An exact comparison is enough, as a setting of 100 divided by 100.0 gives exactly 1.0;
        // such tiles are copied without interpolation.
        if (scale_ != 1.0)
            return scaledRow(y, left, width, rgba);
        const int64_t w = pattern_->width, h = pattern_->height;
        const int64_t py = wrapped(int64_t(y) - originY_, h);
        const uint8_t* line = pattern_->rgba.data() + size_t(py * w) * 4;
        // Wrapped once by division, then stepped and reset at the tile's edge, which spares a
        // division per pixel.
        int64_t px = wrapped(int64_t(left) - originX_, w);
        for (int32_t i = 0; i < width; ++i, rgba += 4) {
            for (int c = 0; c < 4; ++c)
                rgba[c] = float(line[px * 4 + c]) * (1.0f / 255.0f);
            if (++px == w)
                px = 0;
        }
    }

    bool opaque() const override {
        for (size_t i = 3; i < pattern_->rgba.size(); i += 4)
            if (pattern_->rgba[i] != 255)
                return false;
        return true;
    }

private:
    // The remainder of a negative value is negative in C++, so size is added and the remainder
    // taken again: -1 in a tile of 8 gives -1 + 8 = 7. Size must not be zero.
    static int64_t wrapped(int64_t v, int64_t size) { return (v % size + size) % size; }

    // Enlarged, the editor interpolates the tiles bilinearly between their
    // pixels' corners (fitted on its stored pictures at 200%).
    void scaledRow(int32_t y, int32_t left, int32_t width, float* rgba) const {
        const int64_t w = pattern_->width, h = pattern_->height;
        // At scale 2, a row 3 below the origin gives v = 1.5: rows 1 and 2 of the pattern, half of
        // each.
        const double v = (double(y) - double(originY_)) / scale_;
        const double fv = std::floor(v);
        const float tv = float(v - fv);
        const uint8_t* rows[2];
        for (int j = 0; j < 2; ++j)
            rows[j] = pattern_->rgba.data() + size_t(wrapped(int64_t(fv) + j, h) * w) * 4;
        for (int32_t i = 0; i < width; ++i, rgba += 4) {
            const double u = (double(left) + i - double(originX_)) / scale_;
            const double fu = std::floor(u);
            const float tu = float(u - fu);
            const size_t x0 = size_t(wrapped(int64_t(fu), w)) * 4;
            // The right neighbour wraps too, so tiles blend across their seam: in a pattern 4 wide
            // at scale 2, column 7 gives u = 3.5, which mixes pixel 3 with pixel 0.
            const size_t x1 = size_t(wrapped(int64_t(fu) + 1, w)) * 4;
            for (int c = 0; c < 4; ++c) {
                const float upper = float(rows[0][x0 + c]) * (1 - tu) + float(rows[0][x1 + c]) * tu;
                const float lower = float(rows[1][x0 + c]) * (1 - tu) + float(rows[1][x1 + c]) * tu;
                rgba[c] = (upper * (1 - tv) + lower * tv) * (1.0f / 255.0f);
            }
        }
    }

    std::shared_ptr<const Pattern> pattern_;
    int64_t originX_, originY_;
    double scale_;
};

// Declared ahead because findPattern, outside this namespace, calls it before its definition.
std::shared_ptr<const Pattern> readPattern(const DocumentData& doc, const std::string& id);

bool readable(uint32_t mode) {
    return mode == uint32_t(ColorMode::RGB) || mode == uint32_t(ColorMode::Grayscale) ||
           mode == uint32_t(ColorMode::Indexed);
}

}  // namespace

// The lock is held through the decoding, so a second thread asking for the same pattern waits and
// then finds it. Without a cache on the document the lock stays empty and each call decodes
// afresh. A failed or fruitless search stores nothing and is repeated next time.
std::shared_ptr<const Pattern> findPattern(const DocumentData& doc, const std::string& id) {
    std::unique_lock<std::mutex> lock;
    if (doc.patterns) {
        lock = std::unique_lock<std::mutex>(doc.patterns->mutex);
        const auto known = doc.patterns->byId.find(trimmed(id));
        // The cache doesn't keep patterns alive: an entry whose last user has gone fails to lock,
        // and is read again and replaced below.
        if (known != doc.patterns->byId.end())
            if (std::shared_ptr<const Pattern> pattern = known->second.lock())
                return pattern;
    }
    std::shared_ptr<const Pattern> pattern = readPattern(doc, id);
    if (pattern && doc.patterns)
        doc.patterns->byId[trimmed(id)] = pattern;
    return pattern;
}

namespace {

std::shared_ptr<const Pattern> readPattern(const DocumentData& doc, const std::string& id) {
    for (const BlockRef& block : doc.patternBlocks) {
        ByteReader in(doc.bytes + block.offset, block.length, "patterns", block.offset);
        while (in.remaining() >= 4) {
            const uint32_t length = in.u32();
            ByteReader item = in.block(length, "pattern");
            // Items are padded to four bytes: a length of 10 skips 2 more. The last item may lack
            // its padding, hence the minimum. Skipping before the item is parsed leaves the outer
            // reader at the next one when the ids differ.
            in.skip(std::min<uint64_t>((4 - length % 4) % 4, in.remaining()));
            const PatternHeader header = readHeader(item);
            if (trimmed(header.id) != trimmed(id))
                continue;
            if (!readable(header.mode))
                throw Unsupported("a pattern in colour mode " + std::to_string(header.mode));
            if (header.width == 0 || header.height == 0)
                throw Error("pattern: empty");
            if (uint64_t(header.width) * header.height > kMaxPatternPixels)
                throw Unsupported("a pattern of " + std::to_string(header.width) + "x" +
                                  std::to_string(header.height) + " pixels");
            // The first item with the id wins, across the blocks in their order.
            return readImage(item, header);
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Fill> patternFill(const DocumentData& doc, const Descriptor& settings,
                                  const FillBox& layer) {
    const Descriptor* which = settings.object("Ptrn");
    if (!which)
        throw Error("pattern: none named");
    const double scale = settings.number("Scl ", 100) / 100.0;
    // NaN would pass both comparisons, so finiteness is tested first.
    if (!std::isfinite(scale) || scale <= 0.0 || scale > 100.0)
        throw Error("pattern: scale out of range");
    // Made smaller, its pixels are weighed otherwise, unseen yet.
    if (scale < 1.0)
        throw Unsupported("a pattern scaled down");
    if (std::abs(settings.number("Angl", 0)) > 1e-6)
        throw Unsupported("a turned pattern");
    std::shared_ptr<const Pattern> pattern = findPattern(doc, which->text("Idnt"));
    if (!pattern)
        throw Unsupported("a pattern the document does not keep");
    // An empty box has no corner to align with, so the pattern then starts from the canvas's.
    const bool aligned = settings.boolean("Algn", true) && layer.width > 0 && layer.height > 0;
    const Descriptor* phase = settings.object("phase");
    const double phaseX = phase ? phase->number("Hrzn", 0) : 0,
                 phaseY = phase ? phase->number("Vrtc", 0) : 0;
    // The bound keeps the rounding and the sums below well within 64 bits.
    if (!std::isfinite(phaseX) || !std::isfinite(phaseY) || std::abs(phaseX) > 1e9 ||
        std::abs(phaseY) > 1e9)
        throw Error("pattern: phase out of range");
    // Phase is rounded to whole pixels, halves away from zero: a left edge of 40 with a phase of
    // 2.5 starts the tiles at 43.
    const int64_t originX = (aligned ? layer.left : 0) + std::llround(phaseX);
    const int64_t originY = (aligned ? layer.top : 0) + std::llround(phaseY);
    return std::make_unique<PatternFill>(std::move(pattern), originX, originY, scale);
}

}  // namespace psd
