/*
 * Puts pictures on the desktop clipboard and remembers the data last set, so that release empties
 * the clipboard only while that data is still there.
 */
#include "app/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void SystemClipboard::setPicture(const QImage& picture) {
    auto* data = new QMimeData;
    data->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(data);
    // The clipboard took ownership in setMimeData, so data must not be deleted here.
    ours_ = data;
}

void SystemClipboard::clear() { QGuiApplication::clipboard()->clear(); }

QImage SystemClipboard::picture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return QImage();
    return qvariant_cast<QImage>(data->imageData());
}

void SystemClipboard::release() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only while the picture there is still ours: what the user copied since stays.
    if (ours_ && clipboard->mimeData() == ours_.data())
        clipboard->clear();
}
