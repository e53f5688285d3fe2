#pragma once

#include <QImage>

// The clipboard a layer's pixels travel through: the document engine's Copy
// puts a picture there and the layer walk reads it back. The window uses the
// system clipboard.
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
