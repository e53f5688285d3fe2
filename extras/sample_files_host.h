#pragma once

#include "platform/dialog_context.h"

#include <QString>

class QUrl;
class SettingsStore;

// What the sample-file routines use of their surroundings: the boxes, the
// settings, the program's folder, the job list's entries, the desktop's
// opener for folders and addresses, and the yield that keeps the window
// responsive. Read live at every use.
class SampleFilesHost : public DialogContext {
public:
    virtual SettingsStore& settings() = 0;

    // The folder holding the program, without a trailing separator.
    virtual QString applicationFolder() const = 0;

    // The job list: number of entries, the text of entry i (1-based), and
    // appending one entry at the end.
    virtual int jobCount() const = 0;
    virtual QString jobText(int i) const = 0;
    virtual void appendJob(const QString& path) = 0;

    // Asks the desktop to open a folder or an address in its own program.
    // Whether it could is not reported: nothing waits for its answer.
    virtual void openUrl(const QUrl& url) = 0;

    // Lets the window process its pending events.
    virtual void yield() = 0;
};
