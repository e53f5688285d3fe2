/*
 * Decodes a layer record's channels in step, converts each band to interleaved pixels and lays the
 * masks over them. openRecordRows builds a RecordRows, which opens one row reader per channel and
 * up to two MaskReaders; each read then moves all of them on by the same rows. The readers only go
 * forward, so rows must be asked for from the top down, and a mask row can be repeated but not
 * revisited later. As bands are finished, pages of a document that has its own storage are given
 * back to the system.
 */
#include "psd/read/layer_rows.h"
#include "psd/read/mask_rows.h"

#include "psd/big_endian.h"
#include "psd/read/channel.h"
#include "psd/read/document.h"
#include "psd/read/pixels.h"
#include "psd/read/records.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace psd {

// Empty when the channel holds no data.
OpenChannel openChannel(const DocumentData& doc, const ChannelRef& ref,
                        const ChannelGeometry& geometry, uint64_t inflateWholeBytes) {
    // Channel data opens with a two-byte compression code, so anything shorter has no rows to
    // give.
    if (ref.length < 2)
        return {};
    ByteReader in(doc.bytes + ref.offset, ref.length, "channel data");
    const uint16_t compression = in.u16();
    if (!isKnownCompression(compression))
        in.fail("unknown compression " + std::to_string(compression));
    OpenChannel channel;
    // Taken after the code has been read: releaseRead adds rows->consumed() to this pointer, so
    // both must count from the same byte.
    channel.data = in.current();
    channel.rows = ChannelRows::open(in.current(), in.remaining(), Compression(compression),
                                     geometry, inflateWholeBytes);
    return channel;
}

// The first channel with the id wins if a record repeats it. The pointer leads into the record's
// own list, and null means there is no such channel.
const ChannelRef* findChannel(const LayerRecord& record, int id) {
    for (const ChannelRef& channel : record.channels)
        if (channel.id == id)
            return &channel;
    return nullptr;
}

// Gives back whole pages between what was released before and what the reader has consumed. The
// start rounds up and the end down, because the pages at the edges may hold other data or bytes
// still to be read. With 4096-byte pages, start 5000 and end 13000 release 8192 to 12288.
void releaseRead(OpenChannel& channel, uintptr_t leastRun) {
    if (!channel.rows)
        return;
    static const uintptr_t kPage = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(channel.data) + channel.released;
    const uintptr_t end = reinterpret_cast<uintptr_t>(channel.data) + channel.rows->consumed();
    const uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const uintptr_t last = end & ~(kPage - 1);
    // Returning without moving `released` lets a short run grow until a later call finds it long
    // enough.
    if (last <= first || last - first < leastRun)
        return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    channel.released = last - reinterpret_cast<uintptr_t>(channel.data);
}

// Scales each value's distance from 255 by the density, rounded to nearest. At density 128 a mask
// value of 0 becomes 255 - (255 * 128 + 127) / 255 = 127, and 255 stays 255; density 255 leaves
// every value as it is, and density 0 turns all of them to 255.
DensityTable densityTable(uint8_t density) {
    DensityTable table{};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = uint8_t(255 - ((255 - v) * density + 127) / 255);
    return table;
}

MaskReader::MaskReader(const DocumentData& doc, const LayerRecord& record,
                       uint64_t inflateWholeBytes, MaskDensity use, MaskChannel which)
    : doc_(doc) {
    const bool real = which == MaskChannel::Real;
    const LayerMask& mask = real ? record.realMask : record.mask;
    // A density below full lets what the mask hides show through in part; a
    // mask rendered from the vector mask has the vector mask's density and feather.
    const bool own = real || !mask.fromVectorMask;
    uint8_t density = own ? mask.density : mask.vectorDensity;
    double feather = own ? mask.feather : mask.vectorFeather;
    if (use == MaskDensity::Ignored) {
        density = 255;
        feather = 0;
    }
    density_ = densityTable(density);
    fullDensity_ = density == 255;
    // The colour outside the mask goes through the same table as its rows, so that the two still
    // meet at the rectangle's edge.
    defaultColor_ = density_[mask.defaultColor];
    applies_ = mask.present && !mask.disabled;
    if (!applies_)
        return;
    const ChannelRef* ref = findChannel(record, real ? kRealUserMaskChannel : kUserMaskChannel);
    // applies_ stays true here: a mask without stored rows still covers the layer with its default
    // colour, as row() gives null.
    if (!ref || mask.rect.isEmpty())
        return;
    geometry_ = ChannelGeometry{uint32_t(mask.rect.width()), uint32_t(mask.rect.height()),
                                doc.depth, doc.largeDocument};
    channel_ = openChannel(doc, *ref, geometry_, inflateWholeBytes);
    if (channel_.rows) {
        rect_ = stored_ = mask.rect;
        raw_.resize(size_t(geometry_.rowBytes()));
        row8_.resize(geometry_.width);
        if (drawsFeather(feather, stored_.width())) {
            // The callback holds `this`, so a feathered reader has to stay where it was built.
            // Density is already in the rows and in the outside colour when they are blurred.
            feather_ = std::make_unique<FeatheredRows>(
                feather, stored_, defaultColor_, [this](int64_t docY) { return storedRow(docY); });
            rect_ = feather_->rect();
        }
    }
}

// Null means the default colour holds for the whole row. The pointer is good until the next row is
// asked for, since both paths reuse one buffer.
const uint8_t* MaskReader::row(int64_t docY) {
    if (!channel_.rows || docY < rect_.top || docY >= rect_.bottom)
        return nullptr;
    return feather_ ? feather_->row(docY) : storedRow(docY);
}

// The channel can only be decoded onward, so rows skipped over are still decoded, and the latest
// one stays in row8_ to be asked for again. With stored_.top 10 and rowsRead_ 3, docY 12 returns
// the held row, docY 14 decodes two more and docY 11 throws.
const uint8_t* MaskReader::storedRow(int64_t docY) {
    if (docY < stored_.top || docY >= stored_.bottom)
        return nullptr;
    const int64_t wanted = docY - stored_.top;
    if (wanted < rowsRead_ - 1)
        throw Error("mask rows asked for out of order");
    while (rowsRead_ <= wanted) {
        const uint8_t* raw = channel_.rows->next(raw_.data());
        const uint8_t* row = rowTo8Bit(raw, geometry_.width, doc_.depth, true, row8_.data());
        // At full density the table changes nothing, so a copy will do, and none is needed when
        // rowTo8Bit already wrote into row8_.
        if (fullDensity_) {
            if (row != row8_.data())
                std::memcpy(row8_.data(), row, row8_.size());
        } else {
            for (size_t x = 0; x < row8_.size(); ++x)
                row8_[x] = density_[row[x]];
        }
        ++rowsRead_;
    }
    return row8_.data();
}

// Writes `width` values starting at document column `left`, with the default colour wherever the
// mask has no pixel; `left` may lie outside the mask.
void MaskReader::values(int64_t docY, int64_t left, int64_t width, uint8_t* out) {
    const uint8_t* mask = row(docY);
    for (int64_t x = 0; x < width; ++x) {
        const int64_t docX = left + x;
        out[x] = mask && docX >= rect_.left && docX < rect_.right ? mask[docX - rect_.left]
                                                                  : defaultColor_;
    }
}

void MaskReader::releaseRead(uintptr_t leastRun) {
    if (doc_.storage)
        psd::releaseRead(channel_, leastRun);
}

namespace {

// Keeps references to the document and the record, and its context points into the document, so
// both must outlive it.
class RecordRows final : public LayerRows {
public:
    RecordRows(const DocumentData& doc, const LayerRecord& record, uint64_t inflateWholeBytes,
               MaskDensity density, RowColours colours, RowSamples samples)
        : doc_(doc),
          record_(record),
          geometry_{uint32_t(record.bounds.width()), uint32_t(record.bounds.height()), doc.depth,
                    doc.largeDocument},
          colorCount_(colorChannelCount(doc.mode)),
          context_{&doc.colorTable, doc.transparentIndex, &doc.iccProfile},
          converter_(doc.mode, geometry_.width, context_),
          mask_(doc, record, inflateWholeBytes, density, MaskChannel::Primary),
          storedCmyk_(colours == RowColours::StoredCmyk && doc.mode == ColorMode::CMYK),
          wide_(samples == RowSamples::Sixteen) {
        // Other readers give a layer's pixels under its first mask alone.
        if (density == MaskDensity::Applied && record.realMask.present) {
            realMask_.emplace(doc, record, inflateWholeBytes, density, MaskChannel::Real);
            firstMaskApplies_ = !firstMaskHoldsUserMask(record);  // the renderer draws the path
        }
        // A missing channel still takes a place in color_, which keeps index c equal to the
        // channel's id.
        for (int c = 0; c < colorCount_; ++c) {
            const ChannelRef* ref = findChannel(record, c);
            color_.push_back(ref ? openChannel(doc, *ref, geometry_, inflateWholeBytes)
                                 : OpenChannel{});
        }
        if (const ChannelRef* ref = findChannel(record, kTransparencyChannel))
            alpha_ = openChannel(doc, *ref, geometry_, inflateWholeBytes);
    }

    // Whether any colour channel holds data: without, the layer has no pixels.
    bool hasColor() const {
        return std::any_of(color_.begin(), color_.end(),
                           [](const OpenChannel& c) { return c.rows != nullptr; });
    }

    int width() const override { return int(geometry_.width); }
    int height() const override { return int(geometry_.height); }
    int rowsLeft() const override { return int(geometry_.height) - next_; }

    void read(int count, uint8_t* out, size_t stride) override {
        if (count <= 0)
            return;
        if (count > rowsLeft())
            throw Error("more rows asked for than the layer has");
        const uint64_t rowBytes = geometry_.rowBytes();
        const size_t channels = size_t(colorCount_) + 1;
        // Sized once before any plane is read, because the plane pointers lead into band_ and a
        // later resize could move it. Three colour channels, 64 rows and 100 bytes a row take 4 *
        // 6400 bytes, alpha last.
        band_.resize(size_t(rowBytes) * size_t(count) * channels);
        // Each channel's rows of the band, one after another, as the converter reads planes.
        PixelPlanes planes;
        planes.mode = doc_.mode;
        planes.depth = doc_.depth;
        planes.width = geometry_.width;
        planes.height = uint32_t(count);
        for (int c = 0; c < colorCount_; ++c)
            planes.color.push_back(readBand(color_[size_t(c)], size_t(c), count));
        planes.alpha = readBand(alpha_, size_t(colorCount_), count);
        // Rows next to each other are converted in place; others through a band of their own.
        const size_t pixelSamples = storedCmyk_ ? 5 : 4;
        const size_t pixelBytes = pixelSamples * (wide_ ? 2 : 1);
        const size_t rowPixels = size_t(geometry_.width) * pixelBytes;
        // The stride is in bytes, for 16-bit samples too: 100 RGBA pixels at 16 bits fill 800, and
        // only that stride is written straight to `out`.
        const bool inPlace = stride == rowPixels;
        if (!inPlace)
            rgba_.resize(rowPixels * size_t(count));
        uint8_t* pixels = inPlace ? out : rgba_.data();
        if (wide_)
            widen(planes, reinterpret_cast<uint16_t*>(pixels));
        else if (storedCmyk_)
            interleavePlanes(planes, true, pixels);
        else
            converter_.convert(planes, pixels);
        for (int r = 0; r < count; ++r) {
            uint8_t* row = pixels + size_t(r) * rowPixels;
            // next_ still names the band's first row here, so it may move on only after the masks
            // have been applied.
            const int64_t docY = int64_t(record_.bounds.top) + next_ + r;
            for (MaskReader* mask :
                 {firstMaskApplies_ ? &mask_ : nullptr, realMask_ ? &*realMask_ : nullptr}) {
                if (!mask || !mask->applies())
                    continue;
                if (wide_)
                    applyMaskRow16(reinterpret_cast<uint16_t*>(row), record_.bounds, docY,
                                   mask->row(docY), mask->rect(), mask->defaultColor(),
                                   pixelSamples);
                else
                    applyMaskRow(row, record_.bounds, docY, mask->row(docY), mask->rect(),
                                 mask->defaultColor(), pixelBytes);
            }
            if (!inPlace)
                std::memcpy(out + size_t(r) * stride, row, rowPixels);
        }
        next_ += count;
        releaseReadPages(rowsLeft() == 0);
    }

private:
    // The samples in 16 bits; modes without a wider reading are converted to
    // 8-bit RGBA and scaled, in place from the last pixel back.
    void widen(const PixelPlanes& planes, uint16_t* out) {
        if (interleavePlanes(planes, storedCmyk_, out))
            return;
        auto* bytes = reinterpret_cast<uint8_t*>(out);
        converter_.convert(planes, bytes);
        const size_t samples = size_t(planes.width) * planes.height * 4;
        // Sample i is read from byte i and written to bytes 2i and 2i + 1, so going backwards
        // overwrites only bytes already used. Multiplying by 257 takes 255 to 65535 exactly.
        for (size_t i = samples; i-- > 0;)
            out[i] = uint16_t(bytes[i] * 257);
    }

    // The band's rows of one channel, in band_ at its place; null for a channel without data.
    const uint8_t* readBand(OpenChannel& channel, size_t index, int count) {
        if (!channel.rows)
            return nullptr;
        const uint64_t rowBytes = geometry_.rowBytes();
        uint8_t* plane = band_.data() + index * size_t(rowBytes) * size_t(count);
        for (int r = 0; r < count; ++r) {
            uint8_t* target = plane + size_t(r) * size_t(rowBytes);
            // The reader may hand back a row that lies elsewhere instead of filling the target,
            // hence the copy.
            const uint8_t* row = channel.rows->next(target);
            if (row != target)
                std::memcpy(target, row, size_t(rowBytes));
        }
        return plane;
    }

    // What the readers have passed leaves the process (all of it once the
    // last row is read): a private read-only mapping reads it again should it
    // be needed.
    void releaseReadPages(bool finished) {
        if (!doc_.storage)
            return;  // the caller's bytes, not ours to touch
        // While rows remain, only runs of kReleaseRunBytes or more are released, which saves a
        // system call for every small band.
        const uintptr_t leastRun = finished ? 0 : kReleaseRunBytes;
        for (OpenChannel& channel : color_)
            releaseRead(channel, leastRun);
        releaseRead(alpha_, leastRun);
        mask_.releaseRead(leastRun);
        if (realMask_)
            realMask_->releaseRead(leastRun);
    }

    const DocumentData& doc_;
    const LayerRecord& record_;
    ChannelGeometry geometry_;
    int colorCount_;
    // Declared before converter_, which is built from it: members are initialised in the order of
    // declaration.
    ColorContext context_;
    RgbaConverter converter_;
    std::vector<OpenChannel> color_;
    OpenChannel alpha_;
    MaskReader mask_;
    std::optional<MaskReader> realMask_;
    bool firstMaskApplies_ = true;
    bool storedCmyk_;
    bool wide_;
    std::vector<uint8_t> band_, rgba_;
    // Rows already handed out, counted from the top of the layer's bounds.
    int next_ = 0;
};

}  // namespace

// Null stands for a layer without pixels: empty bounds, or no colour channel with data, even if it
// has alpha. Damaged channel headers already throw here, before the first read.
std::unique_ptr<LayerRows> openRecordRows(const DocumentData& doc, const LayerRecord& record,
                                          uint64_t inflateWholeBytes, MaskDensity density,
                                          RowColours colours, RowSamples samples) {
    if (record.bounds.isEmpty())
        return nullptr;
    auto rows =
        std::make_unique<RecordRows>(doc, record, inflateWholeBytes, density, colours, samples);
    if (!rows->hasColor())
        return nullptr;
    return rows;
}

}  // namespace psd
