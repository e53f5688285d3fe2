#pragma once

#include <QImage>
#include <QString>

#include "pictures/picture_rows.h"

class OutputFile;

// Writes a picture as a bottom-up Windows bitmap file in one pass over its
// rows: 24-bit BGR with a BITMAPINFOHEADER when every pixel is opaque,
// otherwise 32-bit BGRA with a BITMAPV5HEADER whose BI_BITFIELDS masks
// include alpha (straight, not premultiplied). Any QImage format is
// accepted; ARGB32, RGB32, RGBA8888 and RGBX8888 need no conversion.
//
// Raises PictureError naming the file: InvalidPicture for a null picture or
// one too large for the format, OutOfMemory, and the file failures of
// writing. A cut-off bitmap never takes the place of the file: the old one stays.
void WriteBmp(const QImage& picture, const QString& path);

// The same bytes into an open output; the caller commits it.
void WriteBmpTo(const QImage& picture, OutputFile& out, const QString& shownPath);

// The same bytes for a picture read a band at a time: read once to learn
// whether every pixel is opaque, then again to write each band at its place
// in the bottom-up file. A few bands are all that is held.
void WriteBmpTo(const PictureSource& source, OutputFile& out, const QString& shownPath);
