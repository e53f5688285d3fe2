#pragma once

#include <QImage>
#include <QString>

class OutputFile;
class StopRequest;

// The largest side a WebP picture can have.
inline constexpr int kMaxWebpSide = 16383;

struct WebpSettings {
    // Lossless keeps every pixel that can be seen exactly (the colour under
    // a fully transparent pixel may go); lossy trades detail for size, but
    // pictures of at most 64 x 64 pixels stay lossless.
    bool lossless = true;
    int quality = 90;  // lossy only: 1 (smallest) to 100 (best)
};

// Writes a picture as a WebP file with its transparency through libwebp,
// which needs the whole picture at once. Any QImage format is accepted.
// Raises PictureError naming the file: InvalidPicture for a null picture or
// one larger than WebP allows, OutOfMemory, and the file failures of writing.
// A `stop`, when given, is looked at as the encoder reports its progress,
// which ends the encoding (Stopped). Lossy encoding compresses the
// transparency first without a report: a stop waits for that.
void WriteWebpTo(const QImage& picture, OutputFile& out, const QString& shownPath,
                 const WebpSettings& settings, const StopRequest* stop = nullptr);
