/*
 * Turns the run's records into indented JSON, one entry per document. BatchManifest makes the
 * output folder absolute and passes it down, so that files can be named relative to it. For a
 * document without an error, the layers and the entered groups, kept in two lists, are merged into
 * one sequence by their place in the tree. Pictures and groups share a set of common fields, and a
 * picture then adds what its outcome calls for. Fields such as "trim" or "comp" are left out when
 * they do not apply, rather than written as null.
 */
#include "export/batch/manifest.h"

#include "export/batch/manifest_contents.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// QRect's right() and bottom() name the last pixel inside, so one is added to give exclusive
// edges: a rectangle at 10, 20 that is 30 wide and 40 high becomes [10, 20, 40, 60].
QJsonArray Rect(const QRect& r) {
    return QJsonArray{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// A written file's path relative to the output folder, however both were given.
QString InFolder(const QDir& folder, const QString& file) {
    // absoluteFilePath leaves an absolute path as it is and sets a relative one against the
    // current directory, so that directory must not have changed since the paths were given.
    return folder.relativeFilePath(QDir::current().absoluteFilePath(file));
}

// Every picture written for the layer: its scale, its bounds in the scaled
// document (left, top, right, bottom), and the trim and padding applied.
QJsonArray FilesEntry(const BatchLayer& layer, const QDir& folder, const BatchSettings& settings) {
    QJsonArray files;
    for (const BatchLayer::Scaled& scaled : layer.files) {
        QJsonObject file{{QStringLiteral("file"), InFolder(folder, scaled.file)},
                         {QStringLiteral("scale"), scaled.scale},
                         {QStringLiteral("bounds"), Rect(scaled.bounds)},
                         {QStringLiteral("padding"), QJsonArray{settings.padX, settings.padY}}};
        // The trim belongs to the layer and the padding to the run, so both repeat unchanged in
        // each scale's entry, while the bounds are the scale's own.
        if (!layer.trimmed.isNull())
            file.insert(QStringLiteral("trim"), Rect(layer.trimmed));
        files.append(file);
    }
    return files;
}

// "white", "black", "transparent" or its own colour as [r, g, b] in 0-255;
// nothing for a colour that could not be read.
QJsonValue Background(const psd::Artboard& artboard) {
    switch (artboard.backgroundKind) {
    case psd::ArtboardBackground::White:
        return QStringLiteral("white");
    case psd::ArtboardBackground::Black:
        return QStringLiteral("black");
    case psd::ArtboardBackground::Transparent:
        return QStringLiteral("transparent");
    case psd::ArtboardBackground::Colour:
        break;
    }
    // Of the named kinds only Colour gets this far. Undefined tells the caller to leave the key
    // out.
    if (!artboard.background)
        return QJsonValue::Undefined;
    QJsonArray rgb;
    // lround takes halves away from zero, so a channel of 0.5 is 127.5 and becomes 128.
    for (const float c : *artboard.background)
        rgb.append(int(std::lround(c * 255.0f)));
    return rgb;
}

// The copy of an embedded file the run wrote, as the manifest names files.
QString ExtractedCopy(const BatchDocument& document, const LayerContents& contents,
                      const QDir& folder) {
    if (!contents.smartObject)
        return QString();
    // Only a written copy counts: for one that is still planned, the layer's smart object names no
    // file, although the document's "embeddedFiles" entry does.
    for (const EmbeddedFile& file : document.embedded)
        if (file.uniqueId == contents.smartObject->uniqueId &&
            file.outcome == EmbeddedFile::Outcome::Written)
            return InFolder(folder, file.file);
    return QString();
}

// What every entry tells, a picture's or a group's.
QJsonObject CommonEntry(const BatchLayer& layer, const BatchDocument& document,
                        const QDir& folder) {
    QJsonObject entry{
        {QStringLiteral("groups"), QJsonArray::fromStringList(layer.groups)},
        {QStringLiteral("name"), layer.name},
        {QStringLiteral("index"), layer.index},
        {QStringLiteral("left"), layer.facts.left},
        {QStringLiteral("top"), layer.facts.top},
        {QStringLiteral("right"), layer.facts.right},
        {QStringLiteral("bottom"), layer.facts.bottom},
        {QStringLiteral("visible"), layer.facts.visible},
        {QStringLiteral("opacity"), layer.facts.opacity},
        {QStringLiteral("blendKey"), layer.facts.blendKey},
    };
    // The composite has "composite" in place of a kind. The kind's name is passed with its length,
    // so it need not end in a NUL.
    if (layer.kind != BatchLayer::Kind::Composite)
        entry.insert(QStringLiteral("kind"),
                     QLatin1String(psd::layerKindName(layer.layerKind).data(),
                                   qsizetype(psd::layerKindName(layer.layerKind).size())));
    if (layer.kind == BatchLayer::Kind::Composite)
        entry.insert(QStringLiteral("composite"), true);
    if (layer.kind == BatchLayer::Kind::MergedGroup)
        entry.insert(QStringLiteral("mergedGroup"), true);
    // Either sign marks the entry as an artboard, but only the artboard record holds a background,
    // so "artboard" can stand without "background".
    if (layer.artboard || layer.kind == BatchLayer::Kind::Artboard)
        entry.insert(QStringLiteral("artboard"), true);
    if (layer.artboard) {
        if (const QJsonValue background = Background(*layer.artboard); !background.isUndefined())
            entry.insert(QStringLiteral("background"), background);
    }
    // This tests whether there is a name at all, not whether it is empty, so an artboard with an
    // empty name is still recorded.
    if (layer.inArtboard)
        entry.insert(QStringLiteral("inArtboard"), *layer.inArtboard);
    if (!layer.holds.isEmpty())
        entry.insert(QStringLiteral("holds"), QJsonArray::fromStringList(layer.holds));
    if (!layer.unrendered.isEmpty())
        entry.insert(QStringLiteral("unrendered"), QJsonArray::fromStringList(layer.unrendered));
    if (layer.contents)
        AddContents(entry, *layer.contents, ExtractedCopy(document, *layer.contents, folder));
    if (document.comp)
        entry.insert(QStringLiteral("comp"), document.comp->name);
    return entry;
}

// A group or artboard the walk entered: no file of its own; "error" when
// its name cannot be part of one.
QJsonObject GroupEntry(const BatchLayer& group, const BatchDocument& document, const QDir& folder) {
    QJsonObject entry = CommonEntry(group, document, folder);
    if (!group.reason.isEmpty())
        entry.insert(QStringLiteral("error"), group.reason);
    return entry;
}

QJsonObject LayerEntry(const BatchLayer& layer, const BatchDocument& document, const QDir& folder,
                       const BatchSettings& settings) {
    QJsonObject entry = CommonEntry(layer, document, folder);
    switch (layer.outcome) {
    // A planned picture gets its path but not "files", which lists the pictures written at each
    // scale.
    case BatchLayer::Outcome::Written:
    case BatchLayer::Outcome::Planned:
        entry.insert(QStringLiteral("file"), InFolder(folder, layer.file));
        if (layer.outcome == BatchLayer::Outcome::Written)
            entry.insert(QStringLiteral("files"), FilesEntry(layer, folder, settings));
        break;
    case BatchLayer::Outcome::NoPixels:
        entry.insert(QStringLiteral("skipped"), QStringLiteral("no pixels"));
        break;
    case BatchLayer::Outcome::EmptyAfterTrim:
        entry.insert(QStringLiteral("skipped"), QStringLiteral("empty after trim"));
        break;
    case BatchLayer::Outcome::Failed:
        entry.insert(QStringLiteral("error"), layer.reason);
        break;
    case BatchLayer::Outcome::NotAttempted:
        entry.insert(QStringLiteral("error"), QStringLiteral("not attempted"));
        break;
    case BatchLayer::Outcome::Interrupted:
        // Not a failure: the run was stopped. The scales already written are whole.
        entry.insert(QStringLiteral("skipped"), QStringLiteral("interrupted"));
        if (!layer.files.empty())
            entry.insert(QStringLiteral("files"), FilesEntry(layer, folder, settings));
        break;
    }
    return entry;
}

// Whether `a` comes before `b` in the walk: a group before what it holds,
// the composite (no place in the tree) after everything.
bool WalksBefore(const BatchLayer& a, const BatchLayer& b) {
    // Empty places are settled first, since the comparison below would put an empty range before
    // everything. There a prefix sorts ahead of what extends it: {1} comes before {1, 0}, and {1,
    // 0} before {2}. Of two empty places neither comes first.
    if (a.place.empty() || b.place.empty())
        return !a.place.empty() && b.place.empty();
    return std::lexicographical_compare(a.place.begin(), a.place.end(), b.place.begin(),
                                        b.place.end());
}

// The pictures and the groups, in the walk's order.
QJsonArray LayersEntry(const BatchDocument& document, const QDir& folder,
                       const BatchSettings& settings) {
    QJsonArray layers;
    // One cursor runs through the groups for the whole loop, so both lists must already be in the
    // walk's order. Groups {0} and {2} with layers {0, 0}, {1} and {2, 0} give {0}, {0, 0}, {1},
    // {2}, {2, 0}.
    auto group = document.groups.begin();
    for (const BatchLayer& layer : document.layers) {
        // Group entries come from `document.groups` alone, so an element marked as a group in this
        // list is passed over.
        if (layer.group)
            continue;
        for (; group != document.groups.end() && !WalksBefore(layer, *group); ++group)
            layers.append(GroupEntry(*group, document, folder));
        layers.append(LayerEntry(layer, document, folder, settings));
    }
    // Groups that follow the last layer, such as empty ones at the end of the walk, are still
    // listed. When there is a composite, the loop above has already put them ahead of it.
    for (; group != document.groups.end(); ++group)
        layers.append(GroupEntry(*group, document, folder));
    return layers;
}

// The "captured" flags are written even when false, unlike "lastApplied", which appears only when
// true.
QJsonArray CompsEntry(const std::vector<BatchComp>& comps) {
    QJsonArray entries;
    for (const BatchComp& comp : comps) {
        QJsonObject entry{{QStringLiteral("name"), comp.name},
                          {QStringLiteral("id"), qint64(comp.id)},
                          {QStringLiteral("comment"), comp.comment},
                          {QStringLiteral("captured"),
                           QJsonObject{{QStringLiteral("visibility"), comp.visibility},
                                       {QStringLiteral("position"), comp.position},
                                       {QStringLiteral("appearance"), comp.appearance}}}};
        if (comp.lastApplied)
            entry.insert(QStringLiteral("lastApplied"), true);
        entries.append(entry);
    }
    return entries;
}

QJsonArray EmbeddedFilesEntry(const BatchDocument& document, const QDir& folder) {
    QJsonArray files;
    for (const EmbeddedFile& file : document.embedded) {
        QJsonObject entry{{QStringLiteral("layers"), QJsonArray::fromStringList(file.layers)}};
        // Without an id the entry leaves out the file's own facts and tells just which layers it
        // concerns and how it ended.
        if (!file.uniqueId.isEmpty()) {
            entry.insert(QStringLiteral("uniqueId"), file.uniqueId);
            entry.insert(QStringLiteral("fileName"), file.fileName);
            entry.insert(QStringLiteral("size"), qint64(file.length));
        }
        if (file.madeSafe)
            entry.insert(QStringLiteral("nameMadeSafe"), true);
        switch (file.outcome) {
        case EmbeddedFile::Outcome::Planned:
        case EmbeddedFile::Outcome::Written:
            entry.insert(QStringLiteral("file"), InFolder(folder, file.file));
            break;
        case EmbeddedFile::Outcome::Failed:
            entry.insert(QStringLiteral("error"), file.reason);
            break;
        case EmbeddedFile::Outcome::Interrupted:
            entry.insert(QStringLiteral("skipped"), QStringLiteral("interrupted"));
            break;
        }
        files.append(entry);
    }
    return files;
}

}  // namespace

QByteArray BatchManifest(const std::vector<BatchDocument>& documents, const BatchSettings& settings,
                         bool interrupted) {
    // Absolute, as QDir leaves a path unchanged when either side is relative.
    const QDir folder(QDir::current().absoluteFilePath(settings.outputFolder));
    QJsonArray entries;
    for (const BatchDocument& document : documents) {
        QJsonObject entry{{QStringLiteral("document"), document.path}};
        if (document.comp)
            entry.insert(QStringLiteral("comp"), document.comp->name);
        if (!document.comps.empty())
            entry.insert(QStringLiteral("comps"), CompsEntry(document.comps));
        if (!document.warnings.isEmpty())
            entry.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(document.warnings));
        // A document with an error keeps the comp, comps and warnings added above but gets no size
        // or layers. It is appended here because `continue` skips the append at the end of the
        // loop.
        if (!document.error.isEmpty()) {
            entry.insert(QStringLiteral("error"), document.error);
            entries.append(entry);
            continue;
        }
        entry.insert(QStringLiteral("width"), document.width);
        entry.insert(QStringLiteral("height"), document.height);
        entry.insert(QStringLiteral("layers"), LayersEntry(document, folder, settings));
        if (!document.embedded.empty())
            entry.insert(QStringLiteral("embeddedFiles"), EmbeddedFilesEntry(document, folder));
        entries.append(entry);
    }
    QJsonObject manifest{{QStringLiteral("documents"), entries}};
    if (interrupted)
        manifest.insert(QStringLiteral("interrupted"), true);
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}
