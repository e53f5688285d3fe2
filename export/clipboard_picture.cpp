#include "export/clipboard_picture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::optional<QImage> GetClipboardPicture(int& /*format*/) {
    constexpr int kAttempts = 1000;
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The clipboard may be unreadable for a moment while another program holds it.
        const QMimeData* data = clipboard->mimeData();
        if (!data)
            continue;
        if (!data->hasImage())
            return QImage();
        return qvariant_cast<QImage>(data->imageData());
    }
    return std::nullopt;
}
