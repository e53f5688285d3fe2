#pragma once

#include <QImage>
#include <QString>

#include "pictures/picture_rows.h"

class OutputFile;
class PixelWorkers;
class StopRequest;

// Compression levels: 0 stores the rows as they are, 1 to 9 deflate them,
// on zlib's scale.
constexpr int kPngStoredLevel = 0;
constexpr int kPngBestLevel = 9;
// What the command line writes unless told otherwise: files no larger than
// those of the usual tools' default, written several times faster.
constexpr int kPngDefaultLevel = 6;

// How rows are filtered. The usual rule, row by row, misjudges resampled
// pictures: their rows differ from the row above by patterns that deflate
// finds, and Up on every row makes them 3-5% smaller. For them, each strip is
// also filtered that way, and a fast deflate of a share of its rows picks the
// smaller, at about a tenth more time; elsewhere that seldom pays.
enum class PngRowFilters { RowByRow, WeighedAgainstUp };

// Writes a picture as an 8-bit RGBA PNG file, reading it a band of rows at a
// time: a few strips' rows are all it holds.
//
// Deflated files (levels 1 to 9) are lossless wherever a pixel can be seen:
// the colour under a fully transparent pixel is written as black, which no
// reader shows and which compresses to almost nothing; each row gets the
// filter (None, Up, Sub or Paeth) that leaves the smallest differences (see
// PngRowFilters for resampled pictures). Stored files (level 0) hold
// the pixels exactly as they are, unfiltered.
//
// The strips are deflated by libdeflate on the workers given (or on this
// thread alone) and joined into one stream (see deflate_strips.h): the bytes
// are the same however many threads there are. A `stop`, when given, is
// looked at before each band and each strip (Stopped).
//
// Raises PictureError naming the file: OutOfMemory, and the file failures of
// writing.
void WritePngTo(PictureRows& picture, OutputFile& out, const QString& shownPath,
                int compressionLevel = kPngDefaultLevel, PixelWorkers* workers = nullptr,
                const StopRequest* stop = nullptr, PngRowFilters filters = PngRowFilters::RowByRow);

// A picture in memory (any QImage format) as a whole file; InvalidPicture for a null one.
void WritePng(const QImage& picture, const QString& path, int compressionLevel = kPngDefaultLevel,
              PixelWorkers* workers = nullptr);
