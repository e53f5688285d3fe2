/*
 * Allocates big uninitialised blocks and lends them to QImages, which free them through the same
 * deleter. NewLargeImage works out the row stride, takes a block from NewLargeBuffer and hands it
 * over once QImage has accepted it.
 */
#include "pictures/large_buffer.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

void LargeBufferFree::operator()(unsigned char* buffer) const { std::free(buffer); }

LargeBuffer NewLargeBuffer(std::size_t bytes) {
    void* buffer = nullptr;
    // Zero bytes still asks for one, because malloc(0) may answer null and null here means memory
    // is short.
    if (bytes < 2 * kHugePage)
        return LargeBuffer(static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1)));
    // Whole 2 MiB pages, so 5 MiB becomes 6 MiB and the advice below covers nothing but this
    // block.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (::posix_memalign(&buffer, kHugePage, rounded) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    ::madvise(buffer, rounded, MADV_HUGEPAGE);  // a hint only
#endif
    return LargeBuffer(static_cast<unsigned char*>(buffer));
}

void KeepFreedBuffersForReuse() {
#if defined(__GLIBC__)
    // Threads' arenas hold at most 64 MiB each, so larger buffers are still mapped.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

QImage NewLargeImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0)
        return {};
    const qsizetype bytesPerPixel = QImage(1, 1, format).depth() / 8;
    if (bytesPerPixel == 0)
        return QImage(width, height, format);  // sub-byte formats stay small
    // Rows are padded to 4 bytes: 5 pixels of 3 bytes take 15, stored as 16.
    const qsizetype bytesPerLine = (qsizetype(width) * bytesPerPixel + 3) / 4 * 4;
    LargeBuffer buffer = NewLargeBuffer(std::size_t(bytesPerLine) * std::size_t(height));
    if (!buffer)
        return {};
    QImage image(
        buffer.get(), width, height, bytesPerLine, format,
        [](void* p) { LargeBufferFree()(static_cast<unsigned char*>(p)); }, buffer.get());
    // A size QImage refuses leaves the buffer ours to free.
    if (!image.isNull())
        buffer.release();
    return image;
}
