#pragma once

#include "export/window/export_host.h"
#include "export/window/photoshop_automation.h"
#include "tests/support/memory_clipboard.h"
#include "tests/support/scripted_dialogs.h"

#include <QStringList>

#include <functional>

// The export run's surroundings without a window: plain fields the test sets
// and reads, scripted dialogs, a clipboard of its own and a factory the test
// registers a server in.
class FakeExportHost final : public ExportHost {
public:
    Dialogs& dialogs() override { return scriptedDialogs; }
    QWidget* owner() override { return nullptr; }
    QString applicationTitle() const override { return title; }

    QString outputFolder() const override { return folder; }
    OutputFormat chosenFormat() const override { return format; }
    int jobCount() const override { return int(jobs.size()); }
    QString jobPath(int i) const override;
    void setProgressPercent(double value) override { percent = value; }
    void setProgressCaption(const QString& text) override { caption = text; }
    void setBusy(bool value) override { busy = value; }
    bool isRunning() const override { return running; }
    void setRunning(bool value) override { running = value; }
    void setScratchPicture(const QImage& picture) override { scratch = picture; }
    QImage scratchPicture() const override { return scratch; }
    PictureClipboard& clipboard() override { return memoryClipboard; }
    void yield() override;
    automation::Factory& automation() override { return factory; }

    ScriptedDialogs scriptedDialogs;
    QString title = QStringLiteral("Tessaply");
    QString folder;
    OutputFormat format = OutputFormat::Bmp;
    QStringList jobs;
    double percent = 0.0;
    QString caption = QStringLiteral("Progress Bar");
    bool busy = false;
    bool running = false;
    QImage scratch;
    MemoryClipboard memoryClipboard;
    automation::Factory factory;
    int yields = 0;
    // Runs at each yield, as other handlers would in the window.
    std::function<void()> onYield;
};
