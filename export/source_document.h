#pragma once

// A document as the export reads it: its canvas, its layer tree and each
// layer's pixels. PSD and PSB documents are read by the engine in psd/
// (headers at opening, pixels when a layer is decoded); any other picture Qt
// reads opens as a document of one layer.
//
//   std::unique_ptr<SourceDocument> doc = SourceDocument::open(path);
//   for (const psd::LayerNode& layer : doc->layers())
//       QImage pixels = doc->decode(layer);  // RGBA8888, the layer's bounds

#include "pictures/picture_rows.h"
#include "psd/read/artboard.h"
#include "psd/read/document.h"
#include "psd/read/layer_comps.h"
#include "psd/read/layer_kind.h"
#include "psd/render/render.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class SourceDocument {
public:
    // Raises AppError (DocumentError) naming the file and the reason.
    static std::unique_ptr<SourceDocument> open(const QString& path);

    const QString& path() const { return path_; }
    int width() const;
    int height() const;
    // The top-level layers, topmost first.
    const std::vector<psd::LayerNode>& layers() const;

    // The layer's own pixels, cropped to its bounds, as RGBA8888 that owns
    // the decoded buffer; a null picture for a group or a layer without
    // pixels. Raises AppError (DocumentError) naming the layer and the file.
    QImage decode(const psd::LayerNode& layer) const;

    // The same pixels a band of rows at a time, holding only a band; null
    // where decode gives no picture. The document must outlive the rows.
    std::unique_ptr<PictureRows> rows(const psd::LayerNode& layer) const;

    // The document, or the part of it the scope names, rendered as the
    // editor blends its layers, a band at a time: RGBA8888 over the scope's
    // rectangle. A picture that is not a Photoshop document renders as its
    // one layer. Raises AppError (DocumentError) naming the file.
    std::unique_ptr<PictureRows> render(const psd::RenderScope& scope) const;
    // What such a render leaves out, as "drop shadow on \"Title\"".
    QStringList unrendered(const psd::RenderScope& scope) const;
    // The rectangle the scope's shown layers cover; empty when none is
    // shown. Raises AppError (DocumentError) naming the file when a layer's
    // record cannot be read (a damaged artboard).
    psd::RenderBounds shownBounds(const psd::RenderScope& scope) const;
    // The artboard the group is; none for any other layer, and in a picture
    // that is not a Photoshop document. Raises AppError (DocumentError)
    // naming the artboard and the file when it cannot be read.
    std::optional<psd::Artboard> artboard(const psd::LayerNode& layer) const;

    // What the layer is, from its record's blocks; the one layer of a
    // picture holds pixels.
    psd::LayerKind kind(const psd::LayerNode& layer) const;
    // The layer comps the document keeps; none for a picture.
    const psd::LayerComps& comps() const;
    // The document as the comp of that id shows it: its layers, their
    // pixels and renders. Raises AppError (DocumentError) naming the comp
    // and the file when the comp's records cannot be read.
    std::unique_ptr<SourceDocument> inComp(uint32_t id) const;

    // The engine's document, for what only it reads (text, smart objects);
    // null for a picture.
    const psd::Document* engineDocument() const { return psd_.get(); }

private:
    QString path_;
    std::shared_ptr<psd::Document> psd_;
    // A comp's view shares the bytes of the document as stored, kept here.
    std::shared_ptr<psd::Document> storedDocument_;
    std::vector<psd::LayerNode> pictureLayers_;  // the one layer of a picture
    QImage picture_;                             // RGBA8888
};

// The name of the one layer of a document made from a picture: "Background"
// when every pixel is opaque, "Layer 0" otherwise.
QString OneLayerName(bool everyPixelOpaque);
QString OneLayerName(const QImage& picture);
