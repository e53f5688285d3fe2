#include "psd/read/document.h"

#include "psd/big_endian.h"
#include "psd/read/channel.h"
#include "psd/read/layer_rows.h"
#include "psd/read/pixels.h"
#include "psd/read/records.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace psd {
namespace {

// Rows decoded at a time when a layer is decoded whole.
constexpr int kDecodeBandRows = 64;

// Maps the file read-only; the mapping lives as long as the returned pointer.
std::shared_ptr<const void> mapFile(const std::string& path, uint64_t& size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(std::string("cannot open: ") + std::strerror(errno));
    struct stat info {};
    // open() also succeeds on a directory, and a pipe or device has no fixed length to map, so
    // anything but a regular file is turned away here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw Error("cannot open: not a regular file");
    }
    size = uint64_t(info.st_size);
    // mmap refuses a length of zero, so an empty file gets its own message before that call.
    if (size == 0) {
        ::close(fd);
        throw Error("empty file, not a PSD or PSB document");
    }
    void* address = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    // close() may overwrite errno, so the value is saved first. The mapping itself stays valid
    // once the descriptor is closed.
    int mapError = errno;
    ::close(fd);
    if (address == MAP_FAILED)
        throw Error(std::string("cannot read: ") + std::strerror(mapError));
    size_t length = size_t(size);
    // munmap needs the length again, so the deleter carries its own copy instead of relying on the
    // caller's size variable.
    return std::shared_ptr<const void>(
        address, [length](const void* p) { ::munmap(const_cast<void*>(p), length); });
}

// The decoded picture owns its pixels, so the file's pages it was read from
// can leave the process: an open document then costs its headers, not every
// layer read so far. A private read-only mapping reads them again if needed.
void releaseMappedPages(const DocumentData& doc) {
    if (!doc.storage)
        return;  // the caller's bytes, not ours to touch
    ::madvise(const_cast<uint8_t*>(doc.bytes), size_t(doc.size), MADV_DONTNEED);
}

// The context points into doc for the colour table and the profile, so it must not outlive doc.
ColorContext colorContext(const DocumentData& doc) {
    ColorContext context;
    context.colorTable = &doc.colorTable;
    context.transparentIndex = doc.transparentIndex;
    context.iccProfile = &doc.iccProfile;
    return context;
}

// The product is taken in 64 bits: 40000 x 40000 x 4 is 6.4 billion bytes and would wrap in 32.
// The buffer is not zeroed, so the caller has to write all of it. The nothrow form lets a failed
// allocation be reported as an Error with the layer's size.
Image allocateImage(uint32_t width, uint32_t height) {
    Image image;
    image.width = int(width);
    image.height = int(height);
    uint64_t bytes = uint64_t(width) * height * 4;
    image.pixels.reset(new (std::nothrow) uint8_t[bytes]);
    if (!image.pixels)
        throw Error("not enough memory for a " + std::to_string(width) + "x" +
                    std::to_string(height) + " layer");
    adviseHugePages(image.pixels.get(), bytes);
    return image;
}

Image decodeRecord(const DocumentData& doc, const LayerRecord& record) {
    // Null rows mean the record has no pixels, and the empty Image passes that on with null
    // pixels.
    std::unique_ptr<LayerRows> rows = openRecordRows(doc, record, kInflateWholeChannelBytes);
    if (!rows)
        return {};
    Image image = allocateImage(uint32_t(rows->width()), uint32_t(rows->height()));
    // A band at a time, so the channels are never held whole beside the picture.
    const size_t pitch = size_t(image.width) * 4;
    // The loop relies on read() lowering rowsLeft(). A layer of 150 rows is read as 64, 64 and 22.
    for (int top = 0; rows->rowsLeft() > 0;) {
        const int count = std::min(kDecodeBandRows, rows->rowsLeft());
        rows->read(count, image.pixels.get() + size_t(top) * pitch, pitch);
        top += count;
    }
    return image;
}

// A picture already decoded, handed out a band at a time.
class ImageRows final : public LayerRows {
public:
    explicit ImageRows(Image image) : image_(std::move(image)) {}
    int width() const override { return image_.width; }
    int height() const override { return image_.height; }
    int rowsLeft() const override { return image_.height - next_; }
    // Rows are packed in image_ but may lie further apart in out; bytes between the end of a row
    // and the next stride are left alone. Asking for too many rows throws before anything is
    // copied.
    void read(int count, uint8_t* out, size_t stride) override {
        if (count > rowsLeft())
            throw Error("more rows asked for than the layer has");
        const size_t rowBytes = size_t(image_.width) * 4;
        for (int r = 0; r < count; ++r)
            std::memcpy(out + size_t(r) * stride,
                        image_.pixels.get() + size_t(next_ + r) * rowBytes, rowBytes);
        next_ += count;
    }

private:
    Image image_;
    int next_ = 0;
};

// The editor stores a transparent merged image laid over white; its own
// colours come back by taking the white out again.
void unmatteFromWhite(Image& image) {
    uint8_t* p = image.pixels.get();
    const size_t pixels = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        // Alpha 0 has no colour to recover and would divide by zero; alpha 255 has no white mixed
        // in.
        const int a = p[3];
        if (a == 0 || a == 255)
            continue;
        for (int c = 0; c < 3; ++c) {
            // Reverses stored = colour * a / 255 + (255 - a), with a / 2 added to round. Stored
            // 177 at alpha 128: (177 - 127) * 255 + 64 is 12814, and dividing by 128 gives 100.
            // The clamp catches stored values darker than the white share alone, which come out
            // negative.
            const int value = ((int(p[c]) - (255 - a)) * 255 + a / 2) / a;
            p[c] = uint8_t(std::clamp(value, 0, 255));
        }
    }
}

Image decodeMergedImage(const DocumentData& doc) {
    ByteReader in(doc.bytes + doc.mergedImageOffset, doc.size - doc.mergedImageOffset,
                  "merged image data");
    uint16_t compression = in.u16();
    if (!isKnownCompression(compression))
        in.fail("unknown compression " + std::to_string(compression));
    ChannelGeometry geometry{doc.width, doc.height, doc.depth, doc.largeDocument};
    // The reader has already passed the two compression bytes, so current() is where the plane
    // data begins. The planes filled in below only point into samples, which must therefore live
    // until convertToRgba returns.
    Samples samples = decodePlanes(in.current(), in.remaining(), Compression(compression), geometry,
                                   doc.channels);
    PixelPlanes planes;
    planes.mode = doc.mode;
    planes.depth = doc.depth;
    planes.width = doc.width;
    planes.height = doc.height;
    int n = colorChannelCount(doc.mode);
    // Planes lie one after another, colour first. With three colour channels, the fourth plane
    // starts at 3 * planeBytes().
    for (int c = 0; c < n; ++c)
        planes.color.push_back(samples.data() + c * geometry.planeBytes());
    // An extra channel is taken as transparency only when the document flags it; otherwise it is
    // ignored and no white is removed.
    if (doc.mergedHasTransparency && doc.channels > n)
        planes.alpha = samples.data() + n * geometry.planeBytes();
    Image image = allocateImage(doc.width, doc.height);
    convertToRgba(planes, colorContext(doc), image.pixels.get());
    // Has to follow the conversion, since it works on interleaved 8-bit RGBA.
    if (planes.alpha)
        unmatteFromWhite(image);
    return image;
}

std::unique_ptr<DocumentData> parse(std::unique_ptr<DocumentData> data) {
    parseDocument(*data);
    if (data->records.empty()) {
        LayerNode background;
        background.name = "Background";
        background.right = int32_t(data->width);
        background.bottom = int32_t(data->height);
        data->layers.push_back(std::move(background));
    }
    return data;
}

}  // namespace

Document::Document(std::unique_ptr<DocumentData> data) : d_(std::move(data)) {}
// Defined here because the header only declares DocumentData, and unique_ptr needs the complete
// type to delete it.
Document::~Document() = default;

// Does not call parse(), so the records and the layer tree must already be filled in. The
// constructor is private, which rules out make_unique.
std::unique_ptr<Document> Document::fromData(std::unique_ptr<DocumentData> data) {
    return std::unique_ptr<Document>(new Document(std::move(data)));
}

std::unique_ptr<Document> Document::openFile(const std::string& path) {
    auto data = std::make_unique<DocumentData>();
    data->storage = mapFile(path, data->size);
    data->bytes = static_cast<const uint8_t*>(data->storage.get());
    return std::unique_ptr<Document>(new Document(parse(std::move(data))));
}

// storage is left unset, which tells releaseMappedPages that these bytes belong to the caller.
std::unique_ptr<Document> Document::openMemory(const uint8_t* bytes, size_t size) {
    auto data = std::make_unique<DocumentData>();
    data->bytes = bytes;
    data->size = size;
    return std::unique_ptr<Document>(new Document(parse(std::move(data))));
}

int Document::width() const { return int(d_->width); }
int Document::height() const { return int(d_->height); }
ColorMode Document::mode() const { return d_->mode; }
int Document::depth() const { return d_->depth; }
bool Document::isLargeDocument() const { return d_->largeDocument; }
const std::vector<LayerNode>& Document::layers() const { return d_->layers; }
const std::vector<uint8_t>& Document::iccProfile() const { return d_->iccProfile; }

std::unique_ptr<LayerRows> Document::layerRows(const LayerNode& layer,
                                               uint64_t inflateWholeBytes) const {
    if (layer.isGroup)
        return nullptr;
    if (layer.recordIndex == kMergedImageRecord) {
        // A document without layer records: its merged image stands in, decoded whole.
        if (!d_->records.empty())
            throw Error("layer does not belong to this document");
        Image image = decodeMergedImage(*d_);
        releaseMappedPages(*d_);
        return std::make_unique<ImageRows>(std::move(image));
    }
    if (layer.recordIndex < 0 || size_t(layer.recordIndex) >= d_->records.size())
        throw Error("layer does not belong to this document");
    // No pages are released on this path: the rows still have to read from the document's bytes as
    // bands are asked for.
    return openRecordRows(*d_, d_->records[size_t(layer.recordIndex)], inflateWholeBytes);
}

std::unique_ptr<LayerRows> Document::mergedImageRows() const {
    Image image = decodeMergedImage(*d_);
    releaseMappedPages(*d_);
    return std::make_unique<ImageRows>(std::move(image));
}

Image Document::decodeLayer(const LayerNode& layer) const {
    if (layer.isGroup)
        return {};
    if (layer.recordIndex == kMergedImageRecord) {
        if (!d_->records.empty())
            throw Error("layer does not belong to this document");
        Image image = decodeMergedImage(*d_);
        releaseMappedPages(*d_);
        return image;
    }
    if (layer.recordIndex < 0 || size_t(layer.recordIndex) >= d_->records.size())
        throw Error("layer does not belong to this document");
    Image image = decodeRecord(*d_, d_->records[size_t(layer.recordIndex)]);
    // Safe only after decodeRecord has finished, because the image now holds its own copy of the
    // pixels.
    releaseMappedPages(*d_);
    return image;
}

}  // namespace psd
