/*
 * Answers questions about an output format by scanning kOutputFormats, so no format is spelled out
 * in the code below. Lookups by format go through EntryOf, whose null result for None becomes an
 * empty string or false. The lists for help and messages keep the table's order and are joined by
 * Listed.
 */
#include "export/output_formats.h"

#include <QStringList>

namespace {

// "a", "a and b", "a, b and c", with `last` for "and".
QString Listed(const QStringList& items, const QString& last) {
    // Also covers the empty list, which has no last item for constLast() to return.
    if (items.size() < 2)
        return items.join(QString());
    // With psd, jpg, bmp and "or", the first two join to "psd, jpg" and the rest adds " or bmp".
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QLatin1Char(' ') + last +
           QLatin1Char(' ') + items.constLast();
}

}  // namespace

const OutputFormatEntry* EntryOf(OutputFormat format) {
    for (const OutputFormatEntry& entry : kOutputFormats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}

std::optional<OutputFormat> FormatNamed(const QString& text) {
    // Only the typed text is lowered, so a match relies on the table keeping names and aliases in
    // lower case.
    const QString lower = text.toLower();
    for (const OutputFormatEntry& entry : kOutputFormats)
        if (lower == QLatin1String(entry.name) ||
            (entry.alias && lower == QLatin1String(entry.alias)))
            return entry.format;
    return std::nullopt;
}

QString NameOf(OutputFormat format) {
    const OutputFormatEntry* entry = EntryOf(format);
    return entry ? QString(QLatin1String(entry->name)) : QString();
}

QString ExtensionOf(OutputFormat format) {
    const OutputFormatEntry* entry = EntryOf(format);
    return entry ? QString(QLatin1String(entry->extension)) : QString();
}

QString FormatNames() {
    QStringList names;
    for (const OutputFormatEntry& entry : kOutputFormats)
        names.append(QLatin1String(entry.name));
    return Listed(names, QStringLiteral("or"));
}

bool Takes(OutputFormat format, EncoderOption option) {
    const OutputFormatEntry* entry = EntryOf(format);
    // For Quality the bit is 1u << 1 = 2, which Jpg's options hold and Png's, with value 1, do
    // not.
    return entry && (entry->options & Taking(option)) != 0;
}

QString FormatsTaking(EncoderOption option) {
    QStringList shown;
    for (const OutputFormatEntry& entry : kOutputFormats)
        if (entry.options & Taking(option))
            shown.append(QLatin1String(entry.shown));
    return Listed(shown, QStringLiteral("and"));
}

std::vector<OutputFormat> WindowFormats() {
    std::vector<OutputFormat> formats;
    for (const OutputFormatEntry& entry : kOutputFormats)
        if (entry.window)
            formats.push_back(entry.format);
    return formats;
}
