#include "export/source_document.h"

#include "pictures/bmp_reader.h"
#include "pictures/canvas.h"
#include "pictures/picture_error.h"
#include "platform/app_error.h"
#include "psd/read/layer_rows.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <functional>
#include <utility>

namespace {

[[noreturn]] void Fail(const QString& description) {
    throw AppError(ErrorNumber::DocumentError, description);
}

// The decoded pixels as a picture that owns them: no copy is made.
QImage PictureOf(psd::Image image) {
    if (!image.pixels)
        return {};
    uint8_t* pixels = image.pixels.release();
    return QImage(
        pixels, image.width, image.height, qsizetype(image.width) * 4, QImage::Format_RGBA8888,
        [](void* p) { delete[] static_cast<uint8_t*>(p); }, pixels);
}

[[noreturn]] void FailReading(const psd::LayerNode& layer, const QString& path,
                              const psd::Error& error) {
    Fail(QStringLiteral("Cannot read the layer \"%1\" of %2: %3")
             .arg(QString::fromStdString(layer.name), path, QString::fromUtf8(error.what())));
}

bool HasPhotoshopSignature(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "8BPS";
}

QImage ReadPicture(const QString& path) {
    // Bitmaps go through the program's own reader, which keeps their alpha
    // exactly; what it cannot read, Qt's reader may still.
    if (path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
        try {
            return ReadBmp(path);
        } catch (const PictureError&) {
        }
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        Fail(QStringLiteral("Cannot open %1: it is neither a Photoshop document nor a picture "
                            "this program reads (%2)")
                 .arg(path, reader.errorString()));
    return image;
}

// Bitmaps arrive as 32-bit BGRA (alpha 255 when opaque), which becomes RGBA
// by swapping two bytes in place: a converted copy would hold the layer's size
// twice more while the clipboard still holds its own copy.
QImage ToRgba8888(QImage picture) {
    const QImage::Format format = picture.format();
    if (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32)
        return std::move(picture).convertToFormat(QImage::Format_RGBA8888);
    // QImage's own swap copies pictures whose buffer it does not own.
    for (int y = 0; y < picture.height(); ++y) {
        uchar* pixel = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x, pixel += 4)
            std::swap(pixel[0], pixel[2]);
    }
    picture.reinterpretAsFormat(QImage::Format_RGBA8888);
    return picture;
}

bool EveryPixelOpaque(const QImage& rgba) {
    if (!rgba.hasAlphaChannel())
        return true;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (row[x * 4 + 3] != 255)
                return false;
    }
    return true;
}

}  // namespace

QString OneLayerName(bool everyPixelOpaque) {
    return everyPixelOpaque ? QStringLiteral("Background") : QStringLiteral("Layer 0");
}

QString OneLayerName(const QImage& picture) {
    const QImage rgba = picture.format() == QImage::Format_RGBA8888
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGBA8888);
    return OneLayerName(EveryPixelOpaque(rgba));
}

std::unique_ptr<SourceDocument> SourceDocument::open(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        Fail(QStringLiteral("Cannot open %1: the file does not exist").arg(path));
    if (!info.isFile())
        Fail(QStringLiteral("Cannot open %1: it is not a file").arg(path));

    auto doc = std::unique_ptr<SourceDocument>(new SourceDocument);
    doc->path_ = path;
    if (HasPhotoshopSignature(path)) {
        try {
            doc->psd_ = psd::Document::openFile(QFile::encodeName(path).toStdString());
        } catch (const psd::Error& e) {
            Fail(QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(e.what())));
        }
        return doc;
    }
    doc->picture_ = ToRgba8888(ReadPicture(path));
    psd::LayerNode layer;
    layer.name = OneLayerName(doc->picture_).toStdString();
    layer.right = doc->picture_.width();
    layer.bottom = doc->picture_.height();
    doc->pictureLayers_.push_back(std::move(layer));
    return doc;
}

int SourceDocument::width() const { return psd_ ? psd_->width() : picture_.width(); }

int SourceDocument::height() const { return psd_ ? psd_->height() : picture_.height(); }

const std::vector<psd::LayerNode>& SourceDocument::layers() const {
    return psd_ ? psd_->layers() : pictureLayers_;
}

namespace {

// The engine's rows; its errors are raised as the program's, by `fail`.
class EngineRows final : public PictureRows {
public:
    using Failure = std::function<void(const psd::Error&)>;  // raises AppError
    EngineRows(std::unique_ptr<psd::LayerRows> rows, Failure fail)
        : rows_(std::move(rows)), fail_(std::move(fail)) {}

    int width() const override { return rows_->width(); }
    int height() const override { return rows_->height(); }
    int rowsLeft() const override { return rows_->rowsLeft(); }
    void read(int count, std::uint8_t* out, std::size_t stride) override {
        try {
            rows_->read(count, out, stride);
        } catch (const psd::Error& e) {
            fail_(e);
            throw;
        }
    }

private:
    std::unique_ptr<psd::LayerRows> rows_;
    Failure fail_;
};

[[noreturn]] void FailRendering(const QString& path, const psd::Error& error) {
    Fail(QStringLiteral("Cannot render %1: %2").arg(path, QString::fromUtf8(error.what())));
}

}  // namespace

std::unique_ptr<PictureRows> SourceDocument::rows(const psd::LayerNode& layer) const {
    if (layer.isGroup)
        return nullptr;
    if (!psd_)
        return RowsOf(picture_);
    try {
        std::unique_ptr<psd::LayerRows> rows = psd_->layerRows(layer);
        if (!rows)
            return nullptr;
        return std::make_unique<EngineRows>(
            std::move(rows),
            [&layer, path = path_](const psd::Error& e) { FailReading(layer, path, e); });
    } catch (const psd::Error& e) {
        FailReading(layer, path_, e);
    }
}

namespace {

QRect AreaOf(const psd::RenderScope& scope, QSize canvas) {
    if (scope.width > 0 && scope.height > 0)
        return QRect(scope.left, scope.top, scope.width, scope.height);
    return QRect(QPoint(0, 0), canvas);
}

}  // namespace

std::unique_ptr<PictureRows> SourceDocument::render(const psd::RenderScope& scope) const {
    if (!psd_) {
        const QRect area = AreaOf(scope, picture_.size());
        const bool shown = !scope.includes || scope.includes(pictureLayers_.front());
        return CanvasRows(RowsOf(shown ? picture_ : QImage()), -area.topLeft(), area.size());
    }
    try {
        return std::make_unique<EngineRows>(
            psd::renderRows(*psd_, scope),
            [path = path_](const psd::Error& e) { FailRendering(path, e); });
    } catch (const psd::Error& e) {
        FailRendering(path_, e);
    }
}

QStringList SourceDocument::unrendered(const psd::RenderScope& scope) const {
    QStringList found;
    if (!psd_)
        return found;
    for (const psd::Unrendered& u : psd::unrenderedIn(*psd_, scope))
        found.append(QStringLiteral("%1 on \"%2\"")
                         .arg(QString::fromStdString(u.what), QString::fromStdString(u.layer)));
    return found;
}

psd::RenderBounds SourceDocument::shownBounds(const psd::RenderScope& scope) const {
    if (!psd_) {
        const bool shown = !scope.includes || scope.includes(pictureLayers_.front());
        return shown ? psd::RenderBounds{0, 0, picture_.width(), picture_.height()}
                     : psd::RenderBounds{};
    }
    try {
        return psd::shownBounds(*psd_, scope);
    } catch (const psd::Error& e) {
        FailRendering(path_, e);
    }
}

std::optional<psd::Artboard> SourceDocument::artboard(const psd::LayerNode& layer) const {
    if (!psd_)
        return std::nullopt;
    try {
        return psd::artboardOf(*psd_, layer);
    } catch (const psd::Error& e) {
        Fail(QStringLiteral("Cannot read the artboard \"%1\" of %2: %3")
                 .arg(QString::fromStdString(layer.name), path_, QString::fromUtf8(e.what())));
    }
}

const psd::LayerComps& SourceDocument::comps() const {
    static const psd::LayerComps kNone;
    if (!psd_)
        return kNone;
    try {
        return psd::layerComps(*psd_);
    } catch (const psd::Error& e) {
        Fail(QStringLiteral("Cannot read the layer comps of %1: %2")
                 .arg(path_, QString::fromUtf8(e.what())));
    }
}

std::unique_ptr<SourceDocument> SourceDocument::inComp(uint32_t id) const {
    auto view = std::unique_ptr<SourceDocument>(new SourceDocument);
    view->path_ = path_;
    QString name = QString::number(id);
    for (const psd::LayerComp& comp : comps().comps)
        if (comp.id == id)
            name = QString::fromStdString(comp.name);
    try {
        if (!psd_)
            throw psd::Error("a picture has no layer comps");
        view->psd_ = psd::documentInComp(*psd_, id);
        view->storedDocument_ = storedDocument_ ? storedDocument_ : psd_;
    } catch (const psd::Error& e) {
        Fail(QStringLiteral("Cannot show %1 in the layer comp \"%2\": %3")
                 .arg(path_, name, QString::fromUtf8(e.what())));
    }
    return view;
}

psd::LayerKind SourceDocument::kind(const psd::LayerNode& layer) const {
    if (!psd_)
        return psd::LayerKind::Pixel;
    return psd::kindOf(*psd_, layer);
}

QImage SourceDocument::decode(const psd::LayerNode& layer) const {
    if (layer.isGroup)
        return {};
    if (!psd_)
        return picture_;
    try {
        return PictureOf(psd_->decodeLayer(layer));
    } catch (const psd::Error& e) {
        FailReading(layer, path_, e);
    }
}
