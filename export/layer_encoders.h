#pragma once

#include "export/output_rules.h"
#include "pictures/png_writer.h"
#include "pictures/webp_writer.h"

#include <QImage>
#include <QString>

class PixelWorkers;

// How the command line's encoders are set.
struct EncoderSettings {
    int pngLevel = kPngDefaultLevel;  // zlib's level: 0 stored, 1 to 9 deflated
    int jpegQuality = 100;            // the window's, which also keeps full colour resolution
    WebpSettings webp;
};

// Writes a layer's picture as a file of `format` at `path`, in one pass
// through the output target (a new file renamed over the path once whole):
// PSD as a document of the picture's size holding it as its one layer, named
// as a picture opened as a document is named; JPG flattened onto white; BMP;
// PNG (its strips deflated on `workers`, when given); WebP. PSD, JPG and BMP
// files are the bytes the window writes for the same picture. Raises
// PictureError or AppError naming the file.
void WriteLayerFile(const QImage& picture, OutputFormat format, const EncoderSettings& settings,
                    const QString& path, PixelWorkers* workers = nullptr);
