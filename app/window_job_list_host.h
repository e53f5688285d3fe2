/*
 * Declares the adapter through which the job list handlers reach the main window, and keeps the
 * state of a reorder drag for them.
 */
#pragma once

#include "app/window_host.h"
#include "joblist/job_list_host.h"
#include "joblist/list_reorder.h"

// The job list handlers' surroundings in the main window.
class WindowJobListHost final : public WindowHost<JobListHost> {
public:
    using WindowHost::WindowHost;

    SettingsStore& settings() override;
    JobList& jobList() override;
    CommonDialog& fileDialog() override;
    QString applicationFolder() const override;
    QPoint pointerOnScreen() const override;
    ReorderDrag& reorderDrag() override { return reorderDrag_; }
    bool isBusy() const override;
    void setBusy(bool busy) override;
    void showDefaultPointer() override;
    void yield() override;

private:
    // Handed out by reference, so what one handler changes is there for the next.
    ReorderDrag reorderDrag_;
};
