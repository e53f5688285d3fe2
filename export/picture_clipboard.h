#pragma once

#include <QImage>

// The clipboard a layer's pixels travel through: the document engine's Copy
// puts a picture there and the layer walk reads it back. The window uses the
// system clipboard; a run without a window has one of its own.
class PictureClipboard {
public:
    virtual ~PictureClipboard() = default;

    virtual void setPicture(const QImage& picture) = 0;
    virtual void clear() = 0;
    // The picture held, or a null image when there is none. May throw while
    // the clipboard cannot be read for a moment.
    virtual QImage picture() = 0;
    // Lets go of a picture this program put there; what another program put
    // there since stays.
    virtual void release() = 0;
};

// A clipboard of its own, in memory: several runs on worker threads each
// have one, and none touches the user's.
class MemoryClipboard final : public PictureClipboard {
public:
    void setPicture(const QImage& picture) override { picture_ = picture; }
    void clear() override { picture_ = QImage(); }
    QImage picture() override { return picture_; }
    void release() override { clear(); }

private:
    QImage picture_;
};
