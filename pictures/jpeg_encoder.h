#pragma once

#include <QImage>
#include <QString>

#include "pictures/picture_rows.h"

class OutputFile;

// The largest side a baseline JPEG frame can describe in practice.
inline constexpr int kMaxJpegSide = 65500;

// Encodes a picture as a baseline JPEG into `out` at `quality` (1-100),
// strip by strip, reading its rows where they are: transparent pixels are
// flattened onto white; from 96 up the accurate DCT, and at 100 full colour
// resolution (4:4:4). Any QImage format is accepted. The caller commits `out`.
enum class JpegResult {
    Written,
    OutOfMemory,
    // Also a picture with no pixels or too large a side; out.error() tells
    // a failure of the file apart.
    Failed,
};
JpegResult EncodeJpeg(const QImage& picture, int quality, OutputFile& out);

// The same, raising PictureError naming `shownPath` for whatever fails.
void WriteJpegTo(const QImage& picture, OutputFile& out, const QString& shownPath, int quality);
// The same for a picture read a band of rows at a time; only a strip is held.
void WriteJpegTo(PictureRows& picture, OutputFile& out, const QString& shownPath, int quality);
