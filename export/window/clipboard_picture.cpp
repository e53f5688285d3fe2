#include "export/window/clipboard_picture.h"

#include "export/window/picture_clipboard.h"

std::optional<QImage> GetClipboardPicture(PictureClipboard& clipboard, int& /*format*/) {
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Reading may fail for a moment, e.g. while another program holds the
        // clipboard or the picture cannot be converted; each failure is retried.
        try {
            return clipboard.picture();
        } catch (...) {
        }
    }
    return std::nullopt;
}
