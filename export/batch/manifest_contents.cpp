/*
 * Adds to a layer's manifest entry what is known of its text, its smart object and the problems
 * met with its contents. AddContents changes the caller's object in place, and the three parts are
 * independent, so a layer may gain several of them or none. Text is written as keys of the entry
 * itself, with arrays for its style and paragraph runs, while a smart object gets an object of its
 * own.
 */
#include "export/batch/manifest_contents.h"

#include <QJsonArray>

namespace {

// These words are part of the manifest's format, so they do not follow the enumerators' spelling
// throughout ("center" for Centre). A value outside the enumeration falls through to "left".
QString AlignmentName(psd::TextAlignment alignment) {
    switch (alignment) {
    case psd::TextAlignment::Left:
        return QStringLiteral("left");
    case psd::TextAlignment::Right:
        return QStringLiteral("right");
    case psd::TextAlignment::Centre:
        return QStringLiteral("center");
    case psd::TextAlignment::JustifyLastLeft:
        return QStringLiteral("justifyLastLeft");
    case psd::TextAlignment::JustifyLastRight:
        return QStringLiteral("justifyLastRight");
    case psd::TextAlignment::JustifyLastCentre:
        return QStringLiteral("justifyLastCenter");
    case psd::TextAlignment::JustifyAll:
        return QStringLiteral("justifyAll");
    }
    return QStringLiteral("left");
}

QJsonObject StyleEntry(const psd::TextStyleRun& run) {
    QJsonObject style{{QStringLiteral("start"), qint64(run.start)},
                      {QStringLiteral("length"), qint64(run.length)},
                      {QStringLiteral("font"), QString::fromStdString(run.font)},
                      {QStringLiteral("size"), run.size},
                      {QStringLiteral("sizePx"), run.sizePx},
                      {QStringLiteral("tracking"), run.tracking}};
    if (run.fill)
        style.insert(QStringLiteral("color"),
                     QJsonArray{run.fill->red, run.fill->green, run.fill->blue, run.fill->alpha});
    // Exactly one of the two keys is written, so a reader never finds a leading figure beside
    // automatic leading.
    if (run.autoLeading)
        style.insert(QStringLiteral("autoLeading"), true);
    else
        style.insert(QStringLiteral("leading"), run.leading);
    // Only the flags that are set are written, so a missing key means false. QStringLiteral needs
    // a literal, so the keys held in this table go through QLatin1String.
    const std::pair<const char*, bool> flags[] = {{"fauxBold", run.fauxBold},
                                                  {"fauxItalic", run.fauxItalic},
                                                  {"underline", run.underline},
                                                  {"strikethrough", run.strikethrough}};
    for (const auto& [name, set] : flags)
        if (set)
            style.insert(QLatin1String(name), true);
    return style;
}

void AddText(QJsonObject& entry, const psd::TextLayer& text) {
    entry.insert(QStringLiteral("text"), QString::fromStdString(text.text));
    const psd::TextTransform& t = text.transform;
    entry.insert(QStringLiteral("textTransform"), QJsonArray{t.xx, t.xy, t.yx, t.yy, t.tx, t.ty});
    if (text.box)
        entry.insert(QStringLiteral("textBox"),
                     QJsonArray{text.box->left, text.box->top, text.box->right, text.box->bottom});
    // Both run arrays are inserted even when empty, unlike "textBox", whose absence tells that the
    // text has no box.
    QJsonArray styles;
    for (const psd::TextStyleRun& run : text.styles)
        styles.append(StyleEntry(run));
    entry.insert(QStringLiteral("textStyles"), styles);
    QJsonArray paragraphs;
    for (const psd::TextParagraphRun& run : text.paragraphs)
        paragraphs.append(QJsonObject{{QStringLiteral("start"), qint64(run.start)},
                                      {QStringLiteral("length"), qint64(run.length)},
                                      {QStringLiteral("alignment"), AlignmentName(run.alignment)}});
    entry.insert(QStringLiteral("textParagraphs"), paragraphs);
}

QJsonObject SmartObjectEntry(const SmartObjectFacts& facts, const QString& extracted) {
    QJsonObject entry{{QStringLiteral("uniqueId"), facts.uniqueId}};
    // When the source was not found, the entry ends with "missing" and has none of the keys below,
    // so a reader must look for that first.
    if (!facts.found) {
        entry.insert(QStringLiteral("missing"), true);
        return entry;
    }
    entry.insert(QStringLiteral("fileName"), facts.fileName);
    entry.insert(QStringLiteral("fileType"), facts.fileType);
    entry.insert(QStringLiteral("size"), qint64(facts.size));
    entry.insert(QStringLiteral("embedded"), facts.embedded);
    if (!facts.embedded)
        entry.insert(QStringLiteral("linkedPath"), facts.linkedPath);
    if (!extracted.isEmpty())
        entry.insert(QStringLiteral("file"), extracted);
    return entry;
}

}  // namespace

void AddContents(QJsonObject& entry, const LayerContents& contents, const QString& extracted) {
    if (contents.text)
        AddText(entry, *contents.text);
    if (contents.smartObject)
        entry.insert(QStringLiteral("smartObject"),
                     SmartObjectEntry(*contents.smartObject, extracted));
    if (!contents.problems.isEmpty())
        entry.insert(QStringLiteral("contentErrors"),
                     QJsonArray::fromStringList(contents.problems));
}
