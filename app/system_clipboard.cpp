#include "app/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SystemClipboard::setPicture(const QImage& picture) {
    QGuiApplication::clipboard()->setImage(picture);
}

void SystemClipboard::clear() { QGuiApplication::clipboard()->clear(); }

QImage SystemClipboard::picture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return QImage();
    return qvariant_cast<QImage>(data->imageData());
}
