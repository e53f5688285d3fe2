// psd-inspect [--png DIR] [--render OUT.png] [--comp ID] FILE
// Prints the document's size, mode, depth and layer tree (topmost first) as JSON, with
// each layer's kind and, for a smart object, the file it places. With
// --png, also writes every layer that has pixels as DIR/P.png, P being the layer's
// 1-based position path ("2-1-3" = third child of the first child of the second layer).
// With --render, also writes the document rendered from its layers as OUT.png, and
// lists under "unrendered" what the render leaves out. A type layer also shows its
// text, style runs and paragraphs under "text" (or why they cannot be read under
// "textError"). A document with layer comps lists them under "comps" (or why
// they cannot be read under "compsError"); with --comp, everything printed and
// written is the document as that comp shows it.
#include "psd/read/document.h"
#include "psd/read/layer_comps.h"
#include "psd/read/layer_kind.h"
#include "psd/read/smart_object.h"
#include "psd/read/text_layer.h"
#include "psd/render/render.h"
#include "tools/json_output.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// Declared ahead of its body because layerJson and layersJson call each other: a group's entry
// holds the array of its children's entries, to any depth.
QJsonArray layersJson(const psd::Document& doc, const std::vector<psd::LayerNode>& layers);

// The switch has no default label, so a compiler that checks enum switches can point out an
// alignment added later. A value outside the listed ones gets an empty string.
const char* alignmentName(psd::TextAlignment alignment) {
    switch (alignment) {
    case psd::TextAlignment::Left:
        return "left";
    case psd::TextAlignment::Right:
        return "right";
    case psd::TextAlignment::Centre:
        return "centre";
    case psd::TextAlignment::JustifyLastLeft:
        return "justify-last-left";
    case psd::TextAlignment::JustifyLastRight:
        return "justify-last-right";
    case psd::TextAlignment::JustifyLastCentre:
        return "justify-last-centre";
    case psd::TextAlignment::JustifyAll:
        return "justify-all";
    }
    return "";
}

// The casts to qint64 pick one integer constructor of QJsonValue, since an unsigned argument would
// be ambiguous between its numeric overloads.
QJsonObject styleJson(const psd::TextStyleRun& run) {
    QJsonObject out{{"start", qint64(run.start)},
                    {"length", qint64(run.length)},
                    {"font", QString::fromStdString(run.font)},
                    {"size", run.size},
                    {"sizePx", run.sizePx},
                    {"tracking", run.tracking},
                    {"autoLeading", run.autoLeading},
                    {"leading", run.leading},
                    {"fauxBold", run.fauxBold},
                    {"fauxItalic", run.fauxItalic},
                    {"underline", run.underline},
                    {"strikethrough", run.strikethrough}};
    // A run without a fill gets no "fill" key at all, rather than a null one, so readers must test
    // for the key.
    if (run.fill)
        out["fill"] = QJsonArray{run.fill->red, run.fill->green, run.fill->blue, run.fill->alpha};
    return out;
}

// The transform is written as a bare array, so its order (xx, xy, yx, yy, tx, ty) is part of the
// output format. Runs are added in the order the text layer stores them.
QJsonObject textJson(const psd::TextLayer& text) {
    const psd::TextTransform& t = text.transform;
    QJsonObject out{{"text", QString::fromStdString(text.text)},
                    {"transform", QJsonArray{t.xx, t.xy, t.yx, t.yy, t.tx, t.ty}}};
    if (text.box)
        out["box"] = QJsonArray{text.box->left, text.box->top, text.box->right, text.box->bottom};
    QJsonArray styles;
    for (const psd::TextStyleRun& run : text.styles)
        styles.append(styleJson(run));
    out["styles"] = styles;
    QJsonArray paragraphs;
    for (const psd::TextParagraphRun& run : text.paragraphs)
        paragraphs.append(QJsonObject{{"start", qint64(run.start)},
                                      {"length", qint64(run.length)},
                                      {"alignment", alignmentName(run.alignment)}});
    out["paragraphs"] = paragraphs;
    return out;
}

// Maps each byte to one character, so a byte such as 0xE9 becomes U+00E9 where decoding as UTF-8
// could replace it. Passing the size keeps any zero bytes inside the string.
QString latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The table is indexed by the numeric value of file.kind, so its order must match the enum's; a
// new kind needs an entry here or the index runs past the end.
QJsonObject linkedFileJson(const psd::LinkedFile& file) {
    static const char* const kinds[] = {"embedded", "external", "alias"};
    QJsonObject out{{"kind", kinds[int(file.kind)]},
                    {"name", QString::fromStdString(file.fileName)},
                    {"type", latin1(file.fileType)},
                    {"size", double(file.size)}};
    // An embedded file is located by its data offset, any other by its path, so just one of the
    // two keys appears. Sizes and offsets go out as doubles, which are exact up to 2^53.
    if (file.embedded())
        out["offset"] = double(file.data.offset);
    else
        out["path"] = QString::fromStdString(file.fullPath);
    return out;
}

// The file a smart object places, or why it cannot be read; none for other kinds.
std::optional<QJsonObject> smartObjectJson(const psd::Document& doc, const psd::LayerNode& layer) {
    // Caught here, per layer, so that one unreadable smart object becomes an "error" entry and the
    // rest of the tree is still printed.
    try {
        const std::optional<psd::SmartObjectRef> placed = psd::smartObjectOf(doc, layer);
        if (!placed)
            return std::nullopt;
        QJsonObject out{{"uniqueId", QString::fromStdString(placed->uniqueId)}};
        // A reference whose file was not found gives "file": null, which stays distinct from both
        // the "error" object and a layer with no "smartObject" key.
        out["file"] = placed->file ? QJsonValue(linkedFileJson(*placed->file)) : QJsonValue();
        return out;
    } catch (const psd::Error& error) {
        return QJsonObject{{"error", QString::fromUtf8(error.what())}};
    }
}

QJsonObject layerJson(const psd::Document& doc, const psd::LayerNode& layer) {
    QJsonObject out{{"name", QString::fromStdString(layer.name)}, {"visible", layer.visible}};
    // A string_view need not end in a zero byte, so its size is passed along with the pointer.
    const std::string_view kind = psd::layerKindName(psd::kindOf(doc, layer));
    out["kind"] = QString::fromLatin1(kind.data(), qsizetype(kind.size()));
    // Groups return early: they carry no bounds, opacity or blend key, and are not tried as smart
    // objects or text.
    if (layer.isGroup) {
        out["type"] = "LayerSet";
        out["layers"] = layersJson(doc, layer.children);
        return out;
    }
    if (const std::optional<QJsonObject> placed = smartObjectJson(doc, layer))
        out["smartObject"] = *placed;
    out["type"] = "ArtLayer";
    out["bounds"] = QJsonArray{layer.left, layer.top, layer.right, layer.bottom};
    out["opacity"] = int(layer.opacity);
    out["blendKey"] = QString::fromStdString(layer.blendKey);
    // A failure here adds "textError" and leaves the keys already set in place.
    try {
        if (const std::optional<psd::TextLayer> text = psd::textOf(doc, layer))
            out["text"] = textJson(*text);
    } catch (const psd::Error& error) {
        out["textError"] = QString::fromStdString(error.what());
    }
    return out;
}

// Keeps the order of the input, so index 0 here is the layer that writePngs numbers 1 at the same
// level.
QJsonArray layersJson(const psd::Document& doc, const std::vector<psd::LayerNode>& layers) {
    QJsonArray out;
    for (const psd::LayerNode& layer : layers)
        out.append(layerJson(doc, layer));
    return out;
}

// Builds names by extending the prefix on the way down: "" at the top, then "2-", then "2-1-",
// giving "2-1-3" for a leaf.
void writePngs(const psd::Document& doc, const std::vector<psd::LayerNode>& layers,
               const QString& dir, const std::string& prefix) {
    for (size_t i = 0; i < layers.size(); ++i) {
        std::string path = prefix + std::to_string(i + 1);
        const psd::LayerNode& layer = layers[i];
        if (layer.isGroup) {
            writePngs(doc, layer.children, dir, path + "-");
            continue;
        }
        psd::Image image = doc.decodeLayer(layer);
        // The skipped layer still uses up its number, as groups do, so file numbers can have gaps
        // but match positions in the JSON.
        if (!image.pixels)
            continue;
        // QImage wraps this buffer without copying it, so image must outlive picture. The stride
        // is given as width * 4 because the rows are packed, four bytes per pixel.
        QImage picture(image.pixels.get(), image.width, image.height, image.width * 4,
                       QImage::Format_RGBA8888);
        QString file = dir + "/" + QString::fromStdString(path) + ".png";
        if (!picture.save(file, "PNG"))
            throw psd::Error("cannot write " + file.toStdString());
    }
}

void writeRows(psd::LayerRows& rows, const std::string& path) {
    QImage picture(rows.width(), rows.height(), QImage::Format_RGBA8888);
    // QImage signals a failed allocation by being null instead of throwing, so this has to come
    // before bits() is used.
    if (picture.isNull())
        throw psd::Error("not enough memory for " + path);
    // Reads all rows in one call, straight into the picture, using QImage's own stride.
    rows.read(rows.height(), picture.bits(), size_t(picture.bytesPerLine()));
    if (!picture.save(QString::fromStdString(path), "PNG"))
        throw psd::Error("cannot write " + path);
}

// Uses the same default RenderScope as the renderRows call in main, so the list describes the
// image written there; keep the two in step.
QJsonArray unrenderedJson(const psd::Document& doc) {
    QJsonArray out;
    for (const psd::Unrendered& u : psd::unrenderedIn(doc, psd::RenderScope{}))
        out.append(QJsonObject{{"what", QString::fromStdString(u.what)},
                               {"layer", QString::fromStdString(u.layer)}});
    return out;
}

// Adds nothing when there are no comps. An error is recorded in out, so the layers already
// gathered are still printed.
void addComps(const psd::Document& doc, QJsonObject& out) {
    try {
        const psd::LayerComps& comps = psd::layerComps(doc);
        if (comps.comps.empty())
            return;
        QJsonArray list;
        for (const psd::LayerComp& comp : comps.comps) {
            QJsonArray keeps;
            for (auto [kept, name] :
                 {std::pair{comp.visibility, "visibility"}, std::pair{comp.position, "position"},
                  std::pair{comp.appearance, "appearance"}})
                if (kept)
                    keeps.append(name);
            list.append(QJsonObject{{"id", qint64(comp.id)},
                                    {"name", QString::fromStdString(comp.name)},
                                    {"comment", QString::fromStdString(comp.comment)},
                                    {"keeps", keeps}});
        }
        out["comps"] = list;
        if (comps.lastApplied)
            out["lastAppliedComp"] = qint64(*comps.lastApplied);
    } catch (const psd::Error& error) {
        out["compsError"] = QString::fromUtf8(error.what());
    }
}

int usage() {
    std::cerr << "usage: psd-inspect [--png DIR] [--render OUT.png] [--merged OUT.png] "
                 "[--comp ID] FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pngDir;
    std::string renderPath;
    std::string mergedPath;
    std::optional<uint32_t> compId;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last, without its value, fails the i + 1 test, falls through to the
        // final else and ends in the usage text.
        if (arg == "--png" && i + 1 < argc)
            pngDir = argv[++i];
        else if (arg == "--render" && i + 1 < argc)
            renderPath = argv[++i];
        else if (arg == "--merged" && i + 1 < argc)
            mergedPath = argv[++i];
        else if (arg == "--comp" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long id = std::strtoul(argv[++i], &end, 10);
            // Rejects trailing characters such as "12x", and checks the range before narrowing:
            // with a 64-bit long, 4294967296 would otherwise become 0.
            if (*end != '\0' || id > UINT32_MAX)
                return usage();
            compId = uint32_t(id);
        } else if (file.empty() && !arg.empty() && arg[0] != '-')
            file = arg;
        else
            return usage();
    }
    if (file.empty())
        return usage();
    try {
        auto stored = psd::Document::openFile(file);
        std::unique_ptr<psd::Document> inComp;
        if (compId)
            inComp = psd::documentInComp(*stored, *compId);
        // A plain pointer to whichever document is shown; stored and inComp own them and stay in
        // scope until all output is done.
        const psd::Document* doc = inComp ? inComp.get() : stored.get();
        QJsonObject out{{"width", doc->width()},
                        {"height", doc->height()},
                        {"mode", QString::fromLatin1(psd::colorModeName(doc->mode()))},
                        {"depth", doc->depth()},
                        {"layers", layersJson(*doc, doc->layers())}};
        // Comps are listed from the stored document even when --comp selects another view for the
        // layers.
        addComps(*stored, out);
        if (compId)
            out["comp"] = qint64(*compId);
        if (!renderPath.empty())
            out["unrendered"] = unrenderedJson(*doc);
        // Printed before any image is written, so a failed write leaves complete JSON on stdout,
        // with the message on stderr and exit code 1.
        PrintJson(out);
        if (!pngDir.empty())
            writePngs(*doc, doc->layers(), QString::fromStdString(pngDir), "");
        if (!renderPath.empty())
            writeRows(*psd::renderRows(*doc, psd::RenderScope{}), renderPath);
        if (!mergedPath.empty())
            writeRows(*doc->mergedImageRows(), mergedPath);
    } catch (const psd::Error& error) {
        std::cerr << "psd-inspect: " << file << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
