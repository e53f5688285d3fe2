// A layer's pixels a band of rows at a time, top to bottom, as 8-bit RGBA:
// the pixels Document::decodeLayer gives, while only a band of each channel
// is held and the file's pages are let go of as they are read.
//
//   std::unique_ptr<psd::LayerRows> rows = doc->layerRows(layer);
//   while (rows->rowsLeft() > 0)
//       rows->read(std::min(64, rows->rowsLeft()), band, stride);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace psd {

class LayerRows {
public:
    virtual ~LayerRows() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int rowsLeft() const = 0;
    // Decodes the next `count` rows (at most rowsLeft()) into `out`, one row
    // every `stride` bytes. Throws psd::Error for damaged data.
    virtual void read(int count, uint8_t* out, size_t stride) = 0;
};

}  // namespace psd
