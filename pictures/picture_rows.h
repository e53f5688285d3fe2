#pragma once

// A picture handed over a band of rows at a time, top to bottom, as 8-bit
// straight RGBA, so that no step or encoder needs the whole of it.
//
//   std::unique_ptr<PictureRows> rows = ...;
//   std::vector<uint8_t> band(size_t(rows->width()) * 4 * kBandRows);
//   while (int count = std::min(kBandRows, rows->rowsLeft()))
//       rows->read(count, band.data(), size_t(rows->width()) * 4);

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The rows asked for at a time by whatever reads a picture through (the
// encoders, the passes over every pixel, a canvas passing over rows it cuts):
// enough to keep the calls few, few enough to hold little of a large picture.
constexpr int kBandRows = 64;

class PictureRows {
public:
    virtual ~PictureRows() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int rowsLeft() const = 0;
    // The next `count` rows (at most rowsLeft()) into `out`, one every `stride` bytes.
    virtual void read(int count, std::uint8_t* out, std::size_t stride) = 0;
};

// A picture that can be read from its top as often as an encoder needs to
// (one that looks at every pixel before it writes, say): each call opens it anew.
using PictureSource = std::function<std::unique_ptr<PictureRows>()>;

// The rows of a picture in memory, converted a band at a time when it is
// not RGBA8888. The picture is shared, not copied.
std::unique_ptr<PictureRows> RowsOf(QImage picture);

// All the rows, as one RGBA8888 picture, for what needs the whole of it.
// Raises PictureError (OutOfMemory) when it does not fit in memory.
QImage ReadWhole(PictureRows& rows);

// Whether every pixel left in the rows has alpha 255, read a band at a time
// up to the first one that has not.
bool EveryRowOpaque(PictureRows& rows);

// The smallest rectangle holding every pixel left in the rows whose alpha is
// not 0, read a band at a time; empty when there is none.
QRect VisibleBounds(PictureRows& rows);
