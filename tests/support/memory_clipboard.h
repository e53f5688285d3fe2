#pragma once

#include "export/window/picture_clipboard.h"

// A clipboard of its own, in memory: runs under test never touch the user's.
class MemoryClipboard final : public PictureClipboard {
public:
    void setPicture(const QImage& picture) override { picture_ = picture; }
    void clear() override { picture_ = QImage(); }
    QImage picture() override { return picture_; }
    void release() override { clear(); }

private:
    QImage picture_;
};
