#pragma once

#include <QImage>
#include <QString>

class OutputFile;

// zlib's levels: 0 stores the rows as they are, 1 to 9 deflate them.
constexpr int kPngStoredLevel = 0;
constexpr int kPngBestLevel = 9;

// Writes a picture as an 8-bit RGBA PNG file, losslessly and with its
// transparency, through libspng, a row at a time (nothing is copied whole).
// Any QImage format is accepted. Raises PictureError naming the file:
// InvalidPicture for a null picture, OutOfMemory, and the file failures of
// writing, with the system's words for the reason.
//
// Stored rows are the default: deflating even at level 1 takes twice as long
// as decoding the layer and encoding a JPEG, and a batch is mostly waiting
// for it. Levels 1 to 9 let libspng pick each row's filter as well.
void WritePng(const QImage& picture, const QString& path, int compressionLevel = kPngStoredLevel);

// The same bytes into an open output; the caller commits it.
void WritePngTo(const QImage& picture, OutputFile& out, const QString& shownPath,
                int compressionLevel = kPngStoredLevel);
