#include "app/window_job_list_host.h"

#include "app/main_window.h"
#include "platform/event_loop.h"

Dialogs& WindowJobListHost::dialogs() {
    return form_.dialogs();
}

QWidget* WindowJobListHost::owner() {
    return &form_;
}

QString WindowJobListHost::applicationTitle() const {
    return form_.applicationTitle();
}

SettingsStore& WindowJobListHost::settings() {
    return form_.settings();
}

JobList& WindowJobListHost::jobList() {
    return form_.jobList();
}

CommonDialog& WindowJobListHost::fileDialog() {
    return *form_.CommonDialog1;
}

bool WindowJobListHost::isBusy() const {
    return form_.isBusy();
}

void WindowJobListHost::setBusy(bool busy) {
    form_.setMousePointer(busy ? Form1::Pointer::Hourglass : Form1::Pointer::Default);
}

void WindowJobListHost::yield() {
    DoEvents();
}
