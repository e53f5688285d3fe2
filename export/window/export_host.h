#pragma once

#include "export/window/layer_walk_host.h"
#include "platform/dialog_context.h"

namespace automation {
class Factory;
}

// What the export run uses of the window, beyond what the layer walk uses:
// its boxes, the job list, the progress bar, the busy pointer and the run
// flag, and the factory the document engine is created through.
class ExportHost : public LayerWalkHost, public DialogContext {
public:
    // The job list: its entry count and the path of entry i (1-based; throws
    // AppError 9 for a position not in the list).
    virtual int jobCount() const = 0;
    virtual QString jobPath(int i) const = 0;

    virtual void setProgressPercent(double percent) = 0;
    virtual void setBusy(bool busy) = 0;
    // Set while a run goes on: a second "Start Saving Layers" then does nothing.
    virtual bool isRunning() const = 0;
    virtual void setRunning(bool running) = 0;

    // Creates the document engine (or whatever server is registered).
    virtual automation::Factory& automation() = 0;
};
