#pragma once

#include "export/export_host.h"
#include "export/picture_clipboard.h"

class Dialogs;

// The export's surroundings without a window: a clipboard of its own, no
// event loop, no picture box to speak of, and a fixed folder and format.
// Several can run at once on worker threads, each with its own.
class HeadlessExportHost final : public ExportHost {
public:
    HeadlessExportHost(Dialogs& dialogs, automation::Factory& factory, QString outputFolder,
                       OutputFormat format, WalkObserver* observer = nullptr);

    Dialogs& dialogs() override { return dialogs_; }
    QWidget* owner() override { return nullptr; }
    QString applicationTitle() const override;

    QString outputFolder() const override { return outputFolder_; }
    OutputFormat chosenFormat() const override { return format_; }
    // The command line hands documents over one by one, not as a list.
    int jobCount() const override { return 0; }
    QString jobPath(int i) const override;
    void setProgressPercent(double) override {}
    void setProgressCaption(const QString&) override {}
    void setBusy(bool) override {}
    bool isRunning() const override { return false; }
    void setRunning(bool) override {}
    void setScratchPicture(const QImage& picture) override { scratch_ = picture; }
    QImage scratchPicture() const override { return scratch_; }
    PictureClipboard& clipboard() override { return clipboard_; }
    void yield() override {}
    automation::Factory& automation() override { return factory_; }
    bool encodesInPlace() const override { return true; }
    WalkObserver* walkObserver() override { return observer_; }
    QImage outputPicture(QImage copied, automation::Layer& layer) override;
    int pngCompressionLevel() const override { return pngLevel_; }

    // From now on every picture is placed on a transparent canvas of this
    // size at the layer's place, cut at its edges; an empty size stops that.
    void setCanvas(QSize canvas) { canvas_ = canvas; }
    void setPngCompressionLevel(int level) { pngLevel_ = level; }

private:
    Dialogs& dialogs_;
    automation::Factory& factory_;
    QString outputFolder_;
    OutputFormat format_;
    WalkObserver* observer_;
    MemoryClipboard clipboard_;
    QImage scratch_;
    QSize canvas_;
    int pngLevel_ = 0;
};
