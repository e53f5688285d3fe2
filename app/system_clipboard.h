#pragma once

#include "export/picture_clipboard.h"

// The desktop's clipboard, as the window's export run uses it.
class SystemClipboard final : public PictureClipboard {
public:
    void setPicture(const QImage& picture) override;
    void clear() override;
    QImage picture() override;
};
