/*
 * Gives the sample-file routines the main window's job list, settings and services, by plain
 * forwarding with no state of its own.
 */
#include "app/window_sample_files_host.h"

#include "app/services.h"
#include "joblist/job_list.h"
#include "platform/event_loop.h"

SettingsStore& WindowSampleFilesHost::settings() { return form_.settings(); }

QString WindowSampleFilesHost::applicationFolder() const { return form_.services().appFolder; }

int WindowSampleFilesHost::jobCount() const { return form_.jobList().count(); }

QString WindowSampleFilesHost::jobText(int i) const { return form_.jobList().text(i); }

void WindowSampleFilesHost::appendJob(const QString& path) { form_.jobList().append(path); }

void WindowSampleFilesHost::openUrl(const QUrl& url) {
    // The service may be left empty, and calling an empty std::function throws. Whether the
    // address opened is not passed on.
    if (const auto& open = form_.services().openUrl)
        open(url);
}

void WindowSampleFilesHost::yield() { DoEvents(); }
