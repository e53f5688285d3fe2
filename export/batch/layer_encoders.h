#pragma once

#include "export/output_formats.h"
#include "pictures/picture_rows.h"
#include "pictures/png_writer.h"
#include "pictures/webp_writer.h"

#include <QString>

class PixelWorkers;
class StopRequest;

// How the command line's encoders are set.
struct EncoderSettings {
    int pngLevel = kPngDefaultLevel;  // zlib's level: 0 stored, 1 to 9 deflated
    PngRowFilters pngFilters = PngRowFilters::RowByRow;
    int jpegQuality = 100;  // the window's, which also keeps full colour resolution
    WebpSettings webp;
};

// Writes a layer's picture as a file of `format` at `path`, in one pass
// through the output target (a new file renamed over the path once whole).
// The picture is read from `source` a band at a time: PNG (its strips
// deflated on `workers`, when given) and JPG (flattened onto white) take
// bands; BMP and PSD look at every pixel before they write (whether all are
// opaque), and hold a picture of up to 128 MiB whole to read it once, while
// a larger one is read again for each pass (BMP: twice; PSD: once a channel,
// colour and transparency, and once a colour of the merged image); WebP
// holds the whole picture, as its encoder needs it. PSD, JPG and BMP files
// are the bytes the window writes for the same picture. Raises PictureError
// or AppError naming the file. `stop` is looked at between bands, strips and
// channels, and as WebP's encoder goes: once requested, the file in the
// making is left (Stopped).
void WriteLayerFile(const PictureSource& source, OutputFormat format,
                    const EncoderSettings& settings, const QString& path, const StopRequest& stop,
                    PixelWorkers* workers = nullptr);
