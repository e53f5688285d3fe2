#pragma once

#include "export/output_rules.h"

#include <QImage>
#include <QString>

class PictureClipboard;

// What the window's layer walk uses of its surroundings. Every value is read
// afresh at the step that uses it, as the user may change the window while a
// run yields.
class LayerWalkHost {
public:
    virtual ~LayerWalkHost() = default;

    virtual QString outputFolder() const = 0;
    virtual OutputFormat chosenFormat() const = 0;
    virtual void setProgressCaption(const QString& caption) = 0;

    // The hidden picture box a JPG run loads each layer's bitmap into.
    virtual void setScratchPicture(const QImage& picture) = 0;
    virtual QImage scratchPicture() const = 0;

    // Where the engine's Copy puts a layer's picture.
    virtual PictureClipboard& clipboard() = 0;
    // Lets the window process its pending events.
    virtual void yield() = 0;
};
