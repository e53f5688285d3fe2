/*
 * Picks the encoder for the chosen format and runs it inside WriteWholeFile, which supplies the
 * open output file. PSD needs more work than the rest, so WritePsdTo builds a one-layer document
 * and streams it through a DocumentSink.
 */
#include "export/layer_encoders.h"

#include "export/document_sink.h"
#include "export/source_document.h"
#include "pictures/bmp_writer.h"
#include "pictures/jpeg_encoder.h"
#include "pictures/output_file.h"
#include "pictures/picture_error.h"
#include "pictures/png_writer.h"
#include "platform/app_error.h"
#include "psd/psd_writer.h"

#include <QFile>

#include <cstring>

namespace {

// A document of the picture's size whose one layer is the picture.
void WritePsdTo(const QImage& picture, OutputFile& out, const QString& path) {
    // The row copy below takes bytes as they lie in memory, so the picture must be in RGBA byte
    // order first.
    const QImage rgba = picture.format() == QImage::Format_RGBA8888
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGBA8888);
    psd::WriteLayer layer;
    layer.name = OneLayerName(rgba).toStdString();
    layer.width = rgba.width();
    layer.height = rgba.height();
    // Captures rgba by reference, which holds because the writer is called while rgba is still in
    // scope. The row buffer's size sets how much is copied, so padding at the end of a scan line
    // stays out.
    layer.rows = [&rgba](int32_t y, psd::RowBuffer row) {
        std::memcpy(row.samples8.data(), rgba.constScanLine(y), row.samples8.size());
    };
    try {
        DocumentSink sink(out);
        psd::writeDocumentTo(sink, QFile::encodeName(path).toStdString(), rgba.width(),
                             rgba.height(), {layer});
    } catch (const psd::WriteError& e) {
        // The sink reports failure only as a bool, so the file's own error code tells a failed
        // write from a picture the format cannot hold.
        if (out.error() != 0)
            ThrowFileFailure(path, out.error(), FileUse::Writing);
        throw PictureError(PictureFailure::InvalidPicture, QString::fromUtf8(e.what()));
    }
}

}  // namespace

void WriteLayerFile(const QImage& picture, OutputFormat format, const EncoderSettings& settings,
                    const QString& path, PixelWorkers* workers) {
    // Both checks come before WriteWholeFile, so neither case starts an output file.
    if (format == OutputFormat::None)
        return;
    if (picture.isNull())
        ThrowNoPicture(path);
    WriteWholeFile(path, [&](OutputFile& out) {
        switch (format) {
        case OutputFormat::Psd:
            return WritePsdTo(picture, out, path);
        case OutputFormat::Jpg:
            return WriteJpegTo(picture, out, path, settings.jpegQuality);
        case OutputFormat::Bmp:
            return WriteBmpTo(picture, out, path);
        case OutputFormat::Png:
            return WritePngTo(picture, out, path, settings.pngLevel, workers);
        case OutputFormat::Webp:
            return WriteWebpTo(picture, out, path, settings.webp);
        case OutputFormat::None:
            break;  // turned away above
        }
    });
}
