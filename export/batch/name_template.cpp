/*
 * Checks a naming template once and then expands it for each picture into a relative path with "/"
 * between folders. parse refuses unknown fields, stray braces and "." or ".." segments, so expand
 * can look fields up without checking them. expand tests the segments again, because a document's
 * or layer's own name can bring in "." or "..".
 */
#include "export/batch/name_template.h"

#include "export/output_rules.h"

#include <QRegularExpression>

namespace {

// The order is shared with `values` in expand, which is indexed by a field's position here, so a
// field added or moved in one must be in the other too.
const QStringList kFields = {
    QStringLiteral("doc"),      QStringLiteral("groups"), QStringLiteral("path"),
    QStringLiteral("prefix"),   QStringLiteral("index"),  QStringLiteral("name"),
    QStringLiteral("artboard"), QStringLiteral("comp"),   QStringLiteral("scale")};

const QRegularExpression& FieldPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\{([^{}]*)\\}"));
    return pattern;
}

bool LeavesTheFolder(const QString& path) {
    if (path.startsWith(QLatin1Char('/')))
        return true;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.contains(QStringLiteral("..")) || segments.contains(QStringLiteral("."));
}

}  // namespace

std::optional<NameTemplate> NameTemplate::parse(const QString& text, QString* problem) {
    auto fail = [&](const QString& why) -> std::optional<NameTemplate> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (text.trimmed().isEmpty())
        return fail(QStringLiteral("--name takes a template, not an empty one"));
    QRegularExpressionMatchIterator it = FieldPattern().globalMatch(text);
    QString literal = text;
    while (it.hasNext()) {
        const QString field = it.next().captured(1);
        if (!kFields.contains(field))
            return fail(QStringLiteral("--name: unknown field {%1} (the fields are {%2})")
                            .arg(field, kFields.join(QStringLiteral("}, {"))));
    }
    // With the whole fields taken out, a brace left over has no field: "{{name}}" leaves "{}" and
    // is refused. A plain "{}" was already refused above as an unknown field.
    literal.remove(FieldPattern());
    if (literal.contains(QLatin1Char('{')) || literal.contains(QLatin1Char('}')))
        return fail(QStringLiteral("--name: a brace without its field in \"%1\"").arg(text));
    if (LeavesTheFolder(text))
        return fail(QStringLiteral("--name: \"%1\" would leave the output folder").arg(text));
    if (text.contains(QChar(u'\0')))
        return fail(QStringLiteral("--name: the template holds a NUL character"));
    return NameTemplate(text);
}

// `problem` must point to a string, which is set only when a name is refused; an empty result
// without it means that the fields came out empty.
QString NameTemplate::expand(const Fields& f, QString* problem) const {
    QString prefix = f.doc;
    for (const QString& group : f.groups)
        prefix = GroupPrefix(prefix, group);
    const QString values[] = {f.doc,
                              f.groups.join(QLatin1Char('_')),
                              f.groups.join(QLatin1Char('/')),
                              prefix,
                              QString::number(f.index),
                              f.name,
                              f.artboard,
                              f.comp,
                              ScaleSuffix(f.scale)};
    QString out;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = FieldPattern().globalMatch(text_);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Fields are looked for in the template, not in the growing result, so a layer named
        // "{doc}" keeps that name as it is.
        out += text_.mid(at, match.capturedStart() - at);
        out += values[kFields.indexOf(match.captured(1))];
        at = match.capturedEnd();
    }
    out += text_.mid(at);
    // Dropping empty parts lets "{path}/{name}" serve a layer outside any group: "/Play" becomes
    // "Play".
    const QStringList segments = out.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            *problem = QStringLiteral("The name \"%1\" would make the folder \"%2\" of \"%3\"")
                           .arg(f.name, segment, out);
            return QString();
        }
    }
    return segments.join(QLatin1Char('/'));
}

// Six significant digits are kept: 2 gives "@2x", 0.5 gives "@0.5x" and 1.23456789 gives
// "@1.23457x".
QString ScaleSuffix(double scale) {
    if (scale == 1)
        return QString();
    return QLatin1Char('@') + QString::number(scale, 'g', 6) + QLatin1Char('x');
}
