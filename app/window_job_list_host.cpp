#include "app/window_job_list_host.h"

#include "platform/event_loop.h"

SettingsStore& WindowJobListHost::settings() { return form_.settings(); }

JobList& WindowJobListHost::jobList() { return form_.jobList(); }

CommonDialog& WindowJobListHost::fileDialog() { return *form_.CommonDialog1; }

bool WindowJobListHost::isBusy() const { return form_.isBusy(); }

void WindowJobListHost::setBusy(bool busy) {
    form_.setMousePointer(busy ? Form1::Pointer::Hourglass : Form1::Pointer::Default);
}

void WindowJobListHost::yield() { DoEvents(); }
