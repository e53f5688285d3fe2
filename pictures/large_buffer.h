#pragma once

#include <QImage>

#include <cstddef>
#include <memory>

// Buffers of a layer's size, backed by huge pages where the kernel allows: a
// 4000 x 4000 picture otherwise costs tens of thousands of page faults, more
// than reading or encoding it.

struct LargeBufferFree {
    void operator()(unsigned char* buffer) const;
};
using LargeBuffer = std::unique_ptr<unsigned char[], LargeBufferFree>;

// An uninitialised buffer of `bytes`; null when memory is short.
LargeBuffer NewLargeBuffer(std::size_t bytes);

// An uninitialised picture that owns such a buffer; null when memory is short.
QImage NewLargeImage(int width, int height, QImage::Format format);

// From now on the process keeps freed buffers of up to 32 MiB for the next
// ones instead of giving them back to the kernel at once: a batch allocates
// buffers of the same few sizes layer after layer, and faulting them in anew
// cost a fifth of its time, more with several workers, whose page faults
// queue behind each other's unmapping. A window run keeps the default: the
// held buffers would raise its peak.
void KeepFreedBuffersForReuse();
