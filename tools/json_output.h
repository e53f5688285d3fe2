// The inspection tools print their findings as one indented JSON document on stdout.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

inline void PrintJson(const QJsonObject& object) {
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}
