#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// Windows bitmap files, read and written in one pass over the rows.
//
// WriteBmp writes a bottom-up file: 24-bit BGR with a BITMAPINFOHEADER when
// every pixel is opaque, otherwise 32-bit BGRA with a BITMAPV5HEADER whose
// BI_BITFIELDS masks include alpha (straight, not premultiplied). Any QImage
// format is accepted; ARGB32, RGB32, RGBA8888 and RGBX8888 need no conversion.
//
// ReadBmp reads 1/4/8-bit palettised (also RLE4/RLE8 compressed), 16-bit,
// 24-bit and 32-bit files, bottom-up or top-down, with a core, info or V2-V5
// header and optional bit-field masks. The result is Format_ARGB32 when the file has an
// alpha mask, Format_RGB32 otherwise; both are BGRA in memory, like the file.
//
// Both raise AppError naming the file: 53 file not found, 61 disk full,
// 70 permission denied, 76 path not found, 75 any other access error,
// 481 for a file that is not a readable bitmap or a picture that can't be one,
// 7 when the picture doesn't fit in memory.
//
// ReadBmpData reads a bitmap already in memory exactly as ReadBmp reads a
// file, with the same errors for the same bytes; they name `shownName`.
void WriteBmp(const QImage& picture, const QString& path);
QImage ReadBmp(const QString& path);
QImage ReadBmpData(QByteArrayView bytes, const QString& shownName);
