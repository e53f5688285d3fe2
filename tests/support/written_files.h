#pragma once

// Reading back what a run wrote into an output folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// The picture as RGBA8888; null when unreadable.
inline QImage ReadPicture(const QString& path) {
    return QImageReader(path).read().convertToFormat(QImage::Format_RGBA8888);
}

// The files directly in `folder`, by name.
inline QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

inline QJsonObject ReadJsonObject(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The manifest entry of the layer or group at `path` ("Group/Sub/Layer")
// among a document's "layers"; empty when none is.
inline QJsonObject ManifestEntry(const QJsonArray& layers, const QString& path) {
    for (const QJsonValue& value : layers) {
        const QJsonObject entry = value.toObject();
        QStringList parts = entry["groups"].toVariant().toStringList();
        parts.append(entry["name"].toString());
        if (parts.join(QLatin1Char('/')) == path)
            return entry;
    }
    return {};
}
