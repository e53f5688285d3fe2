/*
 * Gathers a layer's text and smart-object facts by asking the psd readers for each in turn,
 * turning their errors into problem lines and their strings into Qt ones.
 */
#include "export/batch/layer_contents.h"

#include "psd/errors.h"
#include "psd/read/smart_object.h"

namespace {

QString FourCharacters(const std::string& code) {
    // An empty code gives npos as well, so it and one of NULs alone both become a null string.
    if (code.find_first_not_of('\0') == std::string::npos)
        return QString();
    return QString::fromLatin1(code.data(), qsizetype(code.size()));
}

SmartObjectFacts FactsOf(const psd::SmartObjectRef& placed) {
    SmartObjectFacts facts;
    facts.uniqueId = QString::fromStdString(placed.uniqueId);
    // Without a listed file only the id is known, and `found` stays false.
    if (!placed.file)
        return facts;
    const psd::LinkedFile& file = *placed.file;
    facts.found = true;
    facts.fileName = QString::fromStdString(file.fileName);
    facts.fileType = FourCharacters(file.fileType);
    facts.size = file.size;
    facts.embedded = file.embedded();
    if (!facts.embedded)
        facts.linkedPath =
            QString::fromStdString(file.fullPath.empty() ? file.relativePath : file.fullPath);
    facts.offset = file.data.offset;
    facts.length = file.data.length;
    return facts;
}

}  // namespace

LayerContents ContentsOf(const psd::Document& doc, const psd::LayerNode& node) {
    LayerContents contents;
    // Each read has its own try, so a failed text still lets the smart object be read. Exceptions
    // other than psd::Error pass to the caller.
    try {
        contents.text = psd::textOf(doc, node);
    } catch (const psd::Error& error) {
        contents.problems.append(QStringLiteral("text: %1").arg(QString::fromUtf8(error.what())));
    }
    try {
        if (const std::optional<psd::SmartObjectRef> placed = psd::smartObjectOf(doc, node))
            contents.smartObject = FactsOf(*placed);
    } catch (const psd::Error& error) {
        contents.problems.append(
            QStringLiteral("smart object: %1").arg(QString::fromUtf8(error.what())));
    }
    return contents;
}
