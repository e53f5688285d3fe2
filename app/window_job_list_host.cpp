/*
 * Connects the job list handlers to the main window by forwarding each call to the form, its
 * services or the desktop's pointer.
 */
#include "app/window_job_list_host.h"

#include "app/services.h"
#include "platform/event_loop.h"

#include <QCursor>

SettingsStore& WindowJobListHost::settings() { return form_.settings(); }

JobList& WindowJobListHost::jobList() { return form_.jobList(); }

CommonDialog& WindowJobListHost::fileDialog() { return *form_.CommonDialog1; }

QString WindowJobListHost::applicationFolder() const { return form_.services().appFolder; }

QPoint WindowJobListHost::pointerOnScreen() const { return QCursor::pos(); }

bool WindowJobListHost::isBusy() const { return form_.isBusy(); }

void WindowJobListHost::setBusy(bool busy) {
    // Nothing is counted: one setBusy(false) asks for the default pointer however many
    // setBusy(true) calls came before.
    form_.setMousePointer(busy ? Form1::Pointer::Hourglass : Form1::Pointer::Default);
}

void WindowJobListHost::showDefaultPointer() { form_.setMousePointer(Form1::Pointer::Default); }

void WindowJobListHost::yield() { DoEvents(); }
