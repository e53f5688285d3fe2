#pragma once

#include "app/system_clipboard.h"
#include "export/export_host.h"

class Form1;

// The export run's surroundings in the main window: the output folder box,
// the format options, the job list, the progress bar, the pointer, the
// hidden picture box Creator and the system clipboard.
class WindowExportHost final : public ExportHost {
public:
    explicit WindowExportHost(Form1& form) : form_(form) {}

    Dialogs& dialogs() override;
    QWidget* owner() override;
    QString applicationTitle() const override;

    QString outputFolder() const override;
    OutputFormat chosenFormat() const override;
    int jobCount() const override;
    QString jobPath(int i) const override;
    void setProgressPercent(double percent) override;
    void setProgressCaption(const QString& caption) override;
    void setBusy(bool busy) override;
    void setScratchPicture(const QImage& picture) override;
    QImage scratchPicture() const override;
    PictureClipboard& clipboard() override { return clipboard_; }
    void yield() override;
    automation::Factory& automation() override;

private:
    Form1& form_;
    SystemClipboard clipboard_;
};
