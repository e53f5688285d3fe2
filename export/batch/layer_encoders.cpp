#include "export/batch/layer_encoders.h"

#include "export/document_sink.h"
#include "export/source_document.h"
#include "pictures/bmp_writer.h"
#include "pictures/jpeg_encoder.h"
#include "pictures/output_file.h"
#include "pictures/picture_error.h"
#include "pictures/png_writer.h"
#include "pictures/stop_request.h"
#include "psd/format.h"
#include "psd/write/writer.h"

#include <QFile>

#include <cstring>
#include <iterator>
#include <utility>

namespace {

// Pictures up to this size are read once and held whole by the encoders
// that look at every pixel before they write.
constexpr qint64 kHeldPictureBytes = qint64(128) << 20;

bool fitsWhole(const PictureRows& rows) {
    return qint64(rows.width()) * rows.height() * 4 <= kHeldPictureBytes;
}

// Rows for the document writer, which asks for them in order, a pass for
// each channel: each pass opens the picture anew. The picture is read a band
// at a time and the rows handed out of the band.
class RowCursor {
public:
    explicit RowCursor(const PictureSource& source) : source_(source) {}

    void row(int32_t y, psd::RowBuffer out) {
        const std::size_t pitch = out.samples8.size();
        if (!rows_ || y < bandTop_) {
            rows_ = source_();
            band_.resize(pitch * kBandRows);
            bandTop_ = bandEnd_ = 0;
        }
        while (y >= bandEnd_ && rows_->rowsLeft() > 0) {
            const int count = std::min(kBandRows, rows_->rowsLeft());
            rows_->read(count, band_.data(), pitch);
            bandTop_ = bandEnd_;
            bandEnd_ += count;
        }
        std::memcpy(out.samples8.data(), band_.data() + std::size_t(y - bandTop_) * pitch, pitch);
    }

private:
    const PictureSource& source_;
    std::unique_ptr<PictureRows> rows_;
    int bandTop_ = 0, bandEnd_ = 0;  // the rows the band holds
    std::vector<std::uint8_t> band_;
};

void writeDocument(OutputFile& out, const QString& path, const psd::WriteLayer& layer,
                   const psd::WriteOptions& options = {}) {
    try {
        DocumentSink sink(out);
        psd::writeDocumentTo(sink, QFile::encodeName(path).toStdString(), layer.width, layer.height,
                             {layer}, options);
    } catch (const psd::WriteError& e) {
        if (out.error() != 0)
            ThrowFileFailure(path, out.error(), FileUse::Writing);
        throw PictureError(PictureFailure::InvalidPicture, QString::fromUtf8(e.what()));
    }
}

// Checked before the pass that looks for transparency, which a picture the
// format cannot hold would cost for nothing.
void checkPsdSize(int width, int height, const QString& path) {
    const int most = int(psd::kMaxPsdSide);
    if (width <= most && height <= most)
        return;
    throw PictureError(PictureFailure::InvalidPicture,
                       QStringLiteral("Invalid picture: %1: %2 x %3 pixels is too large for a PSD "
                                      "file (at most %4 a side)")
                           .arg(QuotedPath(path))
                           .arg(width)
                           .arg(height)
                           .arg(most));
}

// A document of the picture's size whose one layer is the picture, named
// as a picture opened as a document is named.
void writePsd(const PictureSource& source, OutputFile& out, const QString& path,
              const StopRequest& stop) {
    std::unique_ptr<PictureRows> rows = source();
    checkPsdSize(rows->width(), rows->height(), path);
    psd::WriteLayer layer;
    layer.width = rows->width();
    layer.height = rows->height();
    if (fitsWhole(*rows)) {
        const QImage rgba = ReadWhole(*rows);
        layer.name = OneLayerName(rgba).toStdString();
        // Channels compressed from memory still take their time.
        layer.rows = [&rgba, &stop](int32_t y, psd::RowBuffer row) {
            stop.check();
            std::memcpy(row.samples8.data(), rgba.constScanLine(y), row.samples8.size());
        };
        return writeDocument(out, path, layer);
    }
    layer.name = OneLayerName(EveryRowOpaque(*rows)).toStdString();
    rows.reset();
    RowCursor cursor(source);
    layer.rows = [&cursor](int32_t y, psd::RowBuffer row) { cursor.row(y, row); };
    // Nothing of a picture this large is held: each channel, the merged
    // image's too, is written as it is made, from a pass of its own.
    psd::WriteOptions streamed;
    streamed.heldChannelBytes = 0;
    writeDocument(out, path, layer, streamed);
}

void writeBmp(const PictureSource& source, OutputFile& out, const QString& path) {
    std::unique_ptr<PictureRows> rows = source();
    if (fitsWhole(*rows))
        return WriteBmpTo(ReadWhole(*rows), out, path);
    rows.reset();
    WriteBmpTo(source, out, path);
}

// What a format's encoder is handed.
struct EncoderCall {
    const PictureSource& source;
    OutputFile& out;
    const QString& path;
    const EncoderSettings& settings;
    const StopRequest& stop;
    PixelWorkers* workers;
};
using Encoder = void (*)(const EncoderCall&);

// One encoder a format, in the order of the formats' table.
constexpr std::pair<OutputFormat, Encoder> kEncoders[] = {
    {OutputFormat::Psd, [](const EncoderCall& c) { writePsd(c.source, c.out, c.path, c.stop); }},
    {OutputFormat::Jpg,
     [](const EncoderCall& c) { WriteJpegTo(*c.source(), c.out, c.path, c.settings.jpegQuality); }},
    {OutputFormat::Bmp, [](const EncoderCall& c) { writeBmp(c.source, c.out, c.path); }},
    {OutputFormat::Png,
     [](const EncoderCall& c) {
         WritePngTo(*c.source(), c.out, c.path, c.settings.pngLevel, c.workers, &c.stop,
                    c.settings.pngFilters);
     }},
    {OutputFormat::Webp,
     [](const EncoderCall& c) {
         WriteWebpTo(ReadWhole(*c.source()), c.out, c.path, c.settings.webp, &c.stop);
     }},
};

constexpr bool EveryFormatHasItsEncoder() {
    if (std::size(kEncoders) != kOutputFormats.size())
        return false;
    for (size_t i = 0; i < kOutputFormats.size(); ++i)
        if (kEncoders[i].first != kOutputFormats[i].format)
            return false;
    return true;
}
static_assert(EveryFormatHasItsEncoder(), "an output format without its encoder");

Encoder EncoderOf(OutputFormat format) {
    for (const auto& [encoded, encoder] : kEncoders)
        if (encoded == format)
            return encoder;
    return nullptr;
}

}  // namespace

void WriteLayerFile(const PictureSource& source, OutputFormat format,
                    const EncoderSettings& settings, const QString& path, const StopRequest& stop,
                    PixelWorkers* workers) {
    const Encoder encode = EncoderOf(format);
    if (!encode)
        return;  // None: no file
    const PictureSource checked = [&] { return StoppableRows(source(), stop); };
    WriteWholeFile(path, [&](OutputFile& out) {
        encode({checked, out, path, settings, stop, workers});
    });
}
