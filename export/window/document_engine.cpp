/*
 * Serves the automation interfaces from documents decoded in this process. Opening a path creates
 * one shared OpenDocument, and the document, collection and layer objects handed out from it hold
 * on to that state. Closing frees the source while such objects may still exist, so their calls
 * check the closed flag before they follow a reference into the layer tree. Pictures leave in two
 * ways: Copy puts one decoded layer on the clipboard, and SaveAs writes the whole tree to a file.
 */
#include "export/window/document_engine.h"

#include "export/document_sink.h"
#include "export/output_rules.h"
#include "export/source_document.h"
#include "export/window/photoshop_automation.h"
#include "export/window/picture_clipboard.h"
#include "pictures/output_file.h"
#include "platform/app_error.h"
#include "psd/write/writer.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// What a document holds while it is open.
struct OpenDocument {
    QString path;
    PictureClipboard* clipboard = nullptr;  // where Copy puts a layer's picture
    // Null once the document is closed. The node references kept by layer objects may be followed
    // only while this is set.
    std::unique_ptr<SourceDocument> source;
    // Goes from false to true once and never back; opening the same path again makes a new
    // OpenDocument.
    bool closed = false;
};
using DocumentState = std::shared_ptr<OpenDocument>;

[[noreturn]] void Fail(const QString& description) {
    throw AppError(ErrorNumber::DocumentError, description);
}

// Has to run before source or a node reference is used, because release() leaves source null.
void CheckOpen(const OpenDocument& doc) {
    if (doc.closed)
        Fail(QStringLiteral("The document %1 is closed").arg(QFileInfo(doc.path).fileName()));
}

class EngineLayer;

// One level of the layer tree, seen by reference and not copied. The shared state keeps the tree
// alive until the document is closed.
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
    // The layer walk tells groups from layers by this text alone, so a group has to answer with
    // the shared constant.
    QString TypeName() override {
        CheckOpen(*doc_);
        return node_.isGroup ? kGroupTypeName : QStringLiteral("ArtLayer");
    }
    QString name() override {
        CheckOpen(*doc_);
        return QString::fromStdString(node_.name);
    }
    automation::LayerFacts facts() override {
        CheckOpen(*doc_);
        return FactsOf(node_);
    }
    // The nested collection shares the same document state, so closing the document also shuts off
    // objects taken from deep inside a group.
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
        // Should decoding throw, the clipboard has already been cleared, so the previous layer's
        // picture cannot be saved under this layer's name.
        const QImage picture = doc_->source->decode(node_);
        // A layer without pixels leaves no picture, not the previous one.
        if (!picture.isNull())
            clipboard.setPicture(picture);
    }

private:
    DocumentState doc_;
    const psd::LayerNode& node_;
};

// Positions count from 1: with three layers, 1 to 3 are accepted, 0 and 4 raise, and item(1) is
// nodes_[0]. Each call makes a new object, so two lookups of one position give distinct objects
// for the same node.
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
std::vector<psd::WriteLayer> WriteLayersOf(const SourceDocument& source,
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
            // The whole recursion fills one keepAlive list, so pictures from nested groups last as
            // long as those from the top level.
            layer.children = WriteLayersOf(source, node.children, keepAlive);
        } else if (QImage picture = source.decode(node); !picture.isNull()) {
            // QImage shares its pixels between copies, so this entry and the one captured by rows
            // cost no second picture. A layer that decodes to nothing skips this block and is
            // still written, with its name and position but no rows.
            keepAlive.push_back(picture);
            layer.width = picture.width();
            layer.height = picture.height();
            layer.rows = [picture](int32_t y, psd::RowBuffer row) {
                // y counts from the top of the layer's picture, not of the document. The writer's
                // buffer sets the byte count, so a scan line must hold at least that many bytes.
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
        return std::make_shared<EngineLayers>(doc_, doc_->source->layers());
    }
    int width() override {
        CheckOpen(*doc_);
        return doc_->source->width();
    }
    int height() override {
        CheckOpen(*doc_);
        return doc_->source->height();
    }
    void SaveAs(const QString& path) override {
        CheckOpen(*doc_);
        std::vector<QImage> pictures;
        // Every layer is decoded before the output is opened, so a decoding error leaves the
        // target path untouched.
        const std::vector<psd::WriteLayer> layers =
            WriteLayersOf(*doc_->source, doc_->source->layers(), pictures);
        OutputFile out(path);
        if (!out.isOpen())
            Fail(QStringLiteral("Cannot write %1: %2").arg(path, SystemErrorText(out.error())));
        // Only writer errors are turned into document errors here; others pass through as they
        // are. The sink is gone by the end of this block, before the file is committed.
        try {
            DocumentSink sink(out);
            // The pictures are already whole in memory, so a pass over them
            // per channel costs little, while holding every encoded channel
            // until the last is made would add the layer's size again.
            psd::WriteOptions options;
            options.heldChannelBytes = 0;
            psd::writeDocumentTo(sink, QFile::encodeName(path).toStdString(), width(), height(),
                                 layers, options);
        } catch (const psd::WriteError& e) {
            Fail(QString::fromUtf8(e.what()));
        }
        if (!out.commit())
            Fail(QStringLiteral("Cannot write %1: %2").arg(path, SystemErrorText(out.error())));
    }
    void Close() override { release(); }
    // The save option is ignored: both forms of Close drop the document without writing anything.
    void Close(std::int16_t) override { release(); }

private:
    // A second Close raises, as the document is no longer open. The pictures' source is freed here
    // at once, even if layer objects still hold the shared state.
    void release() {
        CheckOpen(*doc_);
        doc_->closed = true;
        doc_->source.reset();
    }
    DocumentState doc_;
};

class EngineApplication final : public automation::Application {
public:
    explicit EngineApplication(PictureClipboard& clipboard) : clipboard_(clipboard) {}
    std::shared_ptr<automation::Document> Open(const QString& path) override {
        // Quitting only stops later calls of Open; documents that are already open keep working.
        if (quit_)
            Fail(QStringLiteral("The document engine has quit"));
        auto doc = std::make_shared<OpenDocument>();
        doc->path = path;
        doc->clipboard = &clipboard_;
        doc->source = SourceDocument::open(path);
        return std::make_shared<EngineDocument>(doc);
    }
    void quit() override { quit_ = true; }

private:
    // Held by reference here and by plain pointer in each document, so the clipboard must outlive
    // them all.
    PictureClipboard& clipboard_;
    bool quit_ = false;
};

}  // namespace

void RegisterDocumentEngine(automation::Factory& factory) {
    factory.registerClass(automation::kPhotoshopProgId, [](PictureClipboard& clipboard) {
        // Each creation yields an application with its own quit flag, so quitting one does not
        // stop another.
        return std::make_shared<EngineApplication>(clipboard);
    });
}
