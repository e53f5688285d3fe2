#pragma once

#include "platform/dialog_context.h"

#include <QPoint>
#include <QString>

class CommonDialog;
class JobList;
class SettingsStore;
struct ReorderDrag;

// What the job list's handlers use of their surroundings: the boxes, the
// settings, the list itself, the file dialog, the busy flag and pointer, the
// program's folder, the pointer's place on the screen, the reorder drag's
// state, and the yield that keeps a long walk responsive. Read live at every
// use.
class JobListHost : public DialogContext {
public:
    virtual SettingsStore& settings() = 0;
    virtual JobList& jobList() = 0;
    virtual CommonDialog& fileDialog() = 0;

    // The folder holding the program, without a trailing separator.
    virtual QString applicationFolder() const = 0;
    // Where the mouse pointer is, in screen pixels from the top left corner.
    virtual QPoint pointerOnScreen() const = 0;
    // The reorder drag's state lives as long as the window.
    virtual ReorderDrag& reorderDrag() = 0;

    // The busy (hourglass) pointer doubles as the busy flag: removal and
    // clearing refuse to act while it shows.
    virtual bool isBusy() const = 0;
    virtual void setBusy(bool busy) = 0;
    // The window's default pointer, undoing the buttons' hover pointer.
    virtual void showDefaultPointer() = 0;

    // Lets the window process its pending events.
    virtual void yield() = 0;
};
