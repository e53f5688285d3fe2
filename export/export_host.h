#pragma once

#include "platform/dialog_context.h"

#include <QImage>
#include <QString>

class PictureClipboard;
class WalkObserver;
namespace automation {
class Factory;
class Layer;
}  // namespace automation

// The format options: which one is chosen, if any. PNG is the command
// line's; the window offers the first three.
enum class OutputFormat { None, Psd, Jpg, Bmp, Png };

// What the export run and the layer walk use of their surroundings. Every
// value is read afresh at the step that uses it, as the user may change the
// window while a run yields.
class ExportHost : public DialogContext {
public:
    virtual QString outputFolder() const = 0;
    virtual OutputFormat chosenFormat() const = 0;

    // The job list: its entry count and the path of entry i (1-based; throws
    // AppError 9 for a position not in the list).
    virtual int jobCount() const = 0;
    virtual QString jobPath(int i) const = 0;

    virtual void setProgressPercent(double percent) = 0;
    virtual void setProgressCaption(const QString& caption) = 0;
    virtual void setBusy(bool busy) = 0;
    // Set while a run goes on: a second "Start Saving Layers" then does nothing.
    virtual bool isRunning() const = 0;
    virtual void setRunning(bool running) = 0;

    // The hidden picture box a JPG run loads each layer's bitmap into.
    virtual void setScratchPicture(const QImage& picture) = 0;
    virtual QImage scratchPicture() const = 0;

    virtual PictureClipboard& clipboard() = 0;
    // Lets the window process its pending events; a run without one returns.
    virtual void yield() = 0;
    // Creates the document engine (or whatever server is registered).
    virtual automation::Factory& automation() = 0;

    // A JPG goes through a temporary bitmap loaded into the picture box, as
    // the window does it; a host without one encodes the copied picture in
    // place, to the same bytes.
    virtual bool encodesInPlace() const { return false; }
    // The picture a layer's file holds: the copied one as it is, unless the
    // host places it otherwise (on the document's canvas, say).
    virtual QImage outputPicture(QImage copied, automation::Layer&) { return copied; }
    // zlib's level for PNG files (only runs without a window write them); 0 stores.
    virtual int pngCompressionLevel() const { return 0; }
    // Told where the layer walk is and how each layer ends, for hosts that
    // report layer by layer; none by default.
    virtual WalkObserver* walkObserver() { return nullptr; }
};
