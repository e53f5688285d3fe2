#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// Reads Windows bitmap files: 1/4/8-bit palettised (also RLE4/RLE8
// compressed), 16-bit, 24-bit and 32-bit, bottom-up or top-down, with a
// core, info or V2-V5 header and optional bit-field masks. The result is
// Format_ARGB32 when the file has an alpha mask, Format_RGB32 otherwise;
// both are BGRA in memory, like the file.
//
// Raises PictureError naming the file: the file failures of reading,
// InvalidPicture for a file that is not a readable bitmap, OutOfMemory when
// the picture doesn't fit in memory. Every size is checked against the file
// before anything is allocated.
QImage ReadBmp(const QString& path);

// Reads a bitmap already in memory exactly as ReadBmp reads a file, with the
// same errors for the same bytes; they name `shownName`.
QImage ReadBmpData(QByteArrayView bytes, const QString& shownName);
