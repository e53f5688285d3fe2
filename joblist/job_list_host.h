#pragma once

#include "platform/dialog_context.h"

class CommonDialog;
class JobList;
class SettingsStore;

// What the job list's handlers use of their surroundings: the boxes, the
// settings, the list itself, the file dialog, the busy flag and pointer, and
// the yield that keeps a long walk responsive. Read live at every use.
class JobListHost : public DialogContext {
public:
    virtual SettingsStore& settings() = 0;
    virtual JobList& jobList() = 0;
    virtual CommonDialog& fileDialog() = 0;

    // The busy (hourglass) pointer doubles as the busy flag: removal and
    // clearing refuse to act while it shows.
    virtual bool isBusy() const = 0;
    virtual void setBusy(bool busy) = 0;

    // Lets the window process its pending events.
    virtual void yield() = 0;
};
