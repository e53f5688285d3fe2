#include "export/document_engine.h"

#include "export/photoshop_automation.h"
#include "export/picture_clipboard.h"
#include "platform/app_error.h"
#include "platform/bmp_file.h"
#include "platform/output_file.h"
#include "psd/psd_document.h"
#include "psd/psd_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>

namespace {

// What a document holds while it is open: the engine's reading of a PSD, or
// a picture with one layer of its own.
struct OpenDocument {
    QString path;
    PictureClipboard* clipboard = nullptr;  // where Copy puts a layer's picture
    std::unique_ptr<psd::Document> psd;
    std::vector<psd::LayerNode> pictureLayers;  // the one layer of a picture
    QImage picture;                             // RGBA8888
    bool closed = false;

    const std::vector<psd::LayerNode>& topLayers() const {
        return psd ? psd->layers() : pictureLayers;
    }
};
using DocumentState = std::shared_ptr<OpenDocument>;

[[noreturn]] void Fail(const QString& description) {
    throw AppError(ErrorNumber::DocumentError, description);
}

void CheckOpen(const OpenDocument& doc) {
    if (doc.closed)
        Fail(QStringLiteral("The document %1 is closed").arg(QFileInfo(doc.path).fileName()));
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

QImage DecodeLayer(const OpenDocument& doc, const psd::LayerNode& node) {
    if (!doc.psd)
        return doc.picture;
    try {
        return PictureOf(doc.psd->decodeLayer(node));
    } catch (const psd::Error& e) {
        Fail(QStringLiteral("Cannot read the layer \"%1\" of %2: %3")
                 .arg(QString::fromStdString(node.name), doc.path, QString::fromUtf8(e.what())));
    }
}

class EngineLayer;

class EngineLayers final : public automation::Layers {
public:
    EngineLayers(DocumentState doc, const std::vector<psd::LayerNode>& nodes)
        : doc_(std::move(doc)), nodes_(nodes) {}
    int Count() override {
        CheckOpen(*doc_);
        return int(nodes_.size());
    }
    std::shared_ptr<automation::Layer> item(int index) override;

private:
    DocumentState doc_;
    const std::vector<psd::LayerNode>& nodes_;
};

class EngineLayer final : public automation::Layer {
public:
    EngineLayer(DocumentState doc, const psd::LayerNode& node)
        : doc_(std::move(doc)), node_(node) {}
    QString TypeName() override {
        CheckOpen(*doc_);
        return node_.isGroup ? QStringLiteral("LayerSet") : QStringLiteral("ArtLayer");
    }
    QString name() override {
        CheckOpen(*doc_);
        return QString::fromStdString(node_.name);
    }
    automation::LayerFacts facts() override {
        CheckOpen(*doc_);
        automation::LayerFacts facts;
        facts.left = node_.left;
        facts.top = node_.top;
        facts.right = node_.right;
        facts.bottom = node_.bottom;
        facts.visible = node_.visible;
        facts.opacity = node_.opacity;
        facts.blendKey =
            QString::fromLatin1(node_.blendKey.data(), qsizetype(node_.blendKey.size()));
        return facts;
    }
    std::shared_ptr<automation::Layers> layers() override {
        CheckOpen(*doc_);
        if (!node_.isGroup)
            Fail(QStringLiteral("The layer \"%1\" is not a group").arg(name()));
        return std::make_shared<EngineLayers>(doc_, node_.children);
    }
    void Copy() override {
        CheckOpen(*doc_);
        PictureClipboard& clipboard = *doc_->clipboard;
        // The previous picture goes first, so two layers are never held at once.
        clipboard.clear();
        QImage picture = node_.isGroup ? QImage() : DecodeLayer(*doc_, node_);
        // A layer without pixels leaves no picture, not the previous one.
        if (!picture.isNull())
            clipboard.setPicture(picture);
    }

private:
    DocumentState doc_;
    const psd::LayerNode& node_;
};

std::shared_ptr<automation::Layer> EngineLayers::item(int index) {
    CheckOpen(*doc_);
    if (index < 1 || index > int(nodes_.size()))
        Fail(QStringLiteral("There is no layer %1: the collection holds %2")
                 .arg(index)
                 .arg(nodes_.size()));
    return std::make_shared<EngineLayer>(doc_, nodes_[size_t(index - 1)]);
}

// The layers of an open document as the writer takes them: 8-bit RGBA rows
// read straight out of the decoded pictures.
std::vector<psd::WriteLayer> WriteLayersOf(const OpenDocument& doc,
                                           const std::vector<psd::LayerNode>& nodes,
                                           std::vector<QImage>& keepAlive) {
    std::vector<psd::WriteLayer> layers;
    for (const psd::LayerNode& node : nodes) {
        psd::WriteLayer layer;
        layer.name = node.name;
        layer.visible = node.visible;
        layer.left = node.left;
        layer.top = node.top;
        if (node.isGroup) {
            layer.isGroup = true;
            layer.children = WriteLayersOf(doc, node.children, keepAlive);
        } else if (QImage picture = DecodeLayer(doc, node); !picture.isNull()) {
            picture = picture.convertToFormat(QImage::Format_RGBA8888);
            keepAlive.push_back(picture);
            layer.width = picture.width();
            layer.height = picture.height();
            layer.rows = [picture](int32_t y, psd::RowBuffer row) {
                std::memcpy(row.samples8.data(), picture.constScanLine(y), row.samples8.size());
            };
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

class EngineDocument final : public automation::Document {
public:
    explicit EngineDocument(DocumentState doc) : doc_(std::move(doc)) {}
    std::shared_ptr<automation::Layers> layers() override {
        CheckOpen(*doc_);
        return std::make_shared<EngineLayers>(doc_, doc_->topLayers());
    }
    int width() override {
        CheckOpen(*doc_);
        return doc_->psd ? doc_->psd->width() : doc_->picture.width();
    }
    int height() override {
        CheckOpen(*doc_);
        return doc_->psd ? doc_->psd->height() : doc_->picture.height();
    }
    void SaveAs(const QString& path) override {
        CheckOpen(*doc_);
        std::vector<QImage> pictures;
        const std::vector<psd::WriteLayer> layers =
            WriteLayersOf(*doc_, doc_->topLayers(), pictures);
        const int width = this->width();
        const int height = this->height();
        OutputFile out(path);
        if (!out.isOpen())
            Fail(QStringLiteral("Cannot write %1: %2").arg(path, SystemErrorText(out.error())));
        try {
            psd::writeDocumentTo(out.fd(), QFile::encodeName(path).toStdString(), width, height,
                                 layers, {});
        } catch (const psd::WriteError& e) {
            Fail(QString::fromUtf8(e.what()));
        }
        if (!out.commit())
            Fail(QStringLiteral("Cannot write %1: %2").arg(path, SystemErrorText(out.error())));
    }
    void Close() override { release(); }
    void Close(std::int16_t) override { release(); }

private:
    void release() {
        CheckOpen(*doc_);
        doc_->closed = true;
        doc_->psd.reset();
        doc_->picture = QImage();
    }
    DocumentState doc_;
};

bool HasPhotoshopSignature(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "8BPS";
}

QImage ReadPicture(const QString& path) {
    // Bitmaps go through the program's own reader, which keeps their alpha exactly.
    if (path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
        try {
            return ReadBmp(path);
        } catch (const AppError&) {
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

DocumentState OpenDocumentAt(const QString& path, PictureClipboard& clipboard) {
    const QFileInfo info(path);
    if (!info.exists())
        Fail(QStringLiteral("Cannot open %1: the file does not exist").arg(path));
    if (!info.isFile())
        Fail(QStringLiteral("Cannot open %1: it is not a file").arg(path));

    auto doc = std::make_shared<OpenDocument>();
    doc->path = path;
    doc->clipboard = &clipboard;
    if (HasPhotoshopSignature(path)) {
        try {
            doc->psd = psd::Document::openFile(QFile::encodeName(path).toStdString());
        } catch (const psd::Error& e) {
            Fail(QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(e.what())));
        }
        return doc;
    }
    doc->picture = ReadPicture(path).convertToFormat(QImage::Format_RGBA8888);
    psd::LayerNode layer;
    layer.name = EveryPixelOpaque(doc->picture) ? "Background" : "Layer 0";
    layer.right = doc->picture.width();
    layer.bottom = doc->picture.height();
    doc->pictureLayers.push_back(std::move(layer));
    return doc;
}

class EngineApplication final : public automation::Application {
public:
    explicit EngineApplication(PictureClipboard& clipboard) : clipboard_(clipboard) {}
    std::shared_ptr<automation::Document> Open(const QString& path) override {
        if (quit_)
            Fail(QStringLiteral("The document engine has quit"));
        return std::make_shared<EngineDocument>(OpenDocumentAt(path, clipboard_));
    }
    void quit() override { quit_ = true; }

private:
    PictureClipboard& clipboard_;
    bool quit_ = false;
};

}  // namespace

void RegisterDocumentEngine(automation::Factory& factory) {
    factory.registerClass(automation::kPhotoshopProgId, [](PictureClipboard& clipboard) {
        return std::make_shared<EngineApplication>(clipboard);
    });
}
