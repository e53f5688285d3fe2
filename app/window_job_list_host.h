#pragma once

#include "app/window_host.h"
#include "joblist/job_list_host.h"

// The job list handlers' surroundings in the main window.
class WindowJobListHost final : public WindowHost<JobListHost> {
public:
    using WindowHost::WindowHost;

    SettingsStore& settings() override;
    JobList& jobList() override;
    CommonDialog& fileDialog() override;
    bool isBusy() const override;
    void setBusy(bool busy) override;
    void yield() override;
};
