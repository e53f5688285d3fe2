#pragma once

#include "app/system_clipboard.h"
#include "app/window_host.h"
#include "export/window/export_host.h"

// The export run's surroundings in the main window: the output folder box,
// the format options, the job list, the progress bar, the pointer, the
// hidden picture box Creator and the system clipboard.
class WindowExportHost final : public WindowHost<ExportHost> {
public:
    using WindowHost::WindowHost;

    QString outputFolder() const override;
    OutputFormat chosenFormat() const override;
    int jobCount() const override;
    QString jobPath(int i) const override;
    void setProgressPercent(double percent) override;
    void setProgressCaption(const QString& caption) override;
    void setBusy(bool busy) override;
    bool isRunning() const override { return running_; }
    void setRunning(bool running) override { running_ = running; }
    void setScratchPicture(const QImage& picture) override;
    QImage scratchPicture() const override;
    PictureClipboard& clipboard() override { return clipboard_; }
    void yield() override;
    automation::Factory& automation() override;

private:
    SystemClipboard clipboard_;
    bool running_ = false;
};
