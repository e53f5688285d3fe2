#include "export/clipboard_picture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::optional<QImage> GetClipboardPicture(int& /*format*/) {
    constexpr int kAttempts = 1000;
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Reading may fail for a moment, e.g. while another program holds the
        // clipboard or the picture cannot be converted; each failure is retried.
        try {
            const QMimeData* data = clipboard->mimeData();
            if (!data || !data->hasImage())
                return QImage();
            return qvariant_cast<QImage>(data->imageData());
        } catch (...) {
        }
    }
    return std::nullopt;
}
