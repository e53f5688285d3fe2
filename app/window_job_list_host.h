#pragma once

#include "joblist/job_list_host.h"

class Form1;

// The job list handlers' surroundings in the main window.
class WindowJobListHost final : public JobListHost {
public:
    explicit WindowJobListHost(Form1& form) : form_(form) {}

    Dialogs& dialogs() override;
    QWidget* owner() override;
    QString applicationTitle() const override;

    SettingsStore& settings() override;
    JobList& jobList() override;
    CommonDialog& fileDialog() override;
    bool isBusy() const override;
    void setBusy(bool busy) override;
    void yield() override;

private:
    Form1& form_;
};
