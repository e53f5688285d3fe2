#pragma once

#include "export/window/picture_clipboard.h"

#include <QMimeData>
#include <QPointer>

// The desktop's clipboard, as the window's export run uses it.
class SystemClipboard final : public PictureClipboard {
public:
    void setPicture(const QImage& picture) override;
    void clear() override;
    QImage picture() override;
    void release() override;

private:
    // What we put there last; gone once anything else takes its place.
    QPointer<QMimeData> ours_;
};
