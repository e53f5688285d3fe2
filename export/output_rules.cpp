#include "export/output_rules.h"

#include "platform/app_error.h"

bool IsGroupTypeName(const QString& typeName) { return typeName == kGroupTypeName; }

bool IsUsableName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

QString UnusableNameReason(const QString& name) {
    return QStringLiteral("The layer name \"%1\" cannot be part of a file name")
        .arg(QString(name).replace(QChar(u'\0'), QStringLiteral("\\0")));
}

const QString& CheckedNamePart(const QString& name) {
    if (!IsUsableName(name))
        throw AppError(ErrorNumber::PathFileAccessError, UnusableNameReason(name));
    return name;
}

QString DocumentBaseName(const QString& path) {
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.left(dot);
}

QString GroupPrefix(const QString& prefix, const QString& groupName) {
    return prefix + QLatin1Char('_') + groupName;
}

QString OutputFolderPrefix(const QString& folderText) {
    if (folderText.endsWith(QLatin1Char('/')))
        return folderText;
    return folderText + QLatin1Char('/');
}

QString LayerOutputPath(const QString& folderText, const QString& prefix, int index,
                        const QString& layerName, OutputFormat format) {
    return OutputFolderPrefix(folderText) + prefix + QLatin1Char('_') + QString::number(index) +
           QLatin1Char('_') + layerName + ExtensionOf(format);
}
