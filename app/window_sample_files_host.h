/*
 * Declares the stateless adapter that lets the sample-file routines read and extend the main
 * window's job list, open addresses and reach the settings and program folder.
 */
#pragma once

#include "app/window_host.h"
#include "extras/sample_files_host.h"

// The sample-file routines' surroundings in the main window.
class WindowSampleFilesHost final : public WindowHost<SampleFilesHost> {
public:
    using WindowHost::WindowHost;

    SettingsStore& settings() override;
    QString applicationFolder() const override;
    int jobCount() const override;
    QString jobText(int i) const override;
    void appendJob(const QString& path) override;
    void openUrl(const QUrl& url) override;
    void yield() override;
};
