#pragma once

#include "app/output_options_host.h"
#include "app/window_host.h"

// The output options' surroundings in the main window: the folder box Text3
// and the window's start-up state. The folder box's failure flag concerns
// these handlers alone, so it lives here, as long as the window.
class WindowOutputOptionsHost final : public WindowHost<OutputOptionsHost> {
public:
    using WindowHost::WindowHost;

    SettingsStore& settings() override;
    QString folderText() const override;
    void setFolderText(const QString& text) override;
    bool isStarting() const override;
    void holdStartupFailure(std::exception_ptr failure) override;
    bool folderWriteFailureShown() const override { return folderWriteFailureShown_; }
    void setFolderWriteFailureShown(bool shown) override { folderWriteFailureShown_ = shown; }

private:
    bool folderWriteFailureShown_ = false;
};
