#pragma once

#include "app/main_window.h"
#include "app/services.h"
#include "export/photoshop_automation.h"
#include "platform/settings_store.h"
#include "tests/support/scripted_dialogs.h"

#include <QTemporaryDir>

#include <memory>

// A main window with scripted dialogs, its own settings file in a temporary
// folder, an empty automation factory and a recorded program end.
struct TestWindow {
    TestWindow();
    explicit TestWindow(const QString& appFolder);

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<SettingsStore> settings;
    automation::Factory automation;
    int endProgramCalls = 0;
    std::vector<QUrl> openedUrls;
    std::unique_ptr<Services> services;
    std::unique_ptr<Form1> form;

    QString settingsFile() const;
};

// The texts of the job list's entries, in order.
QStringList JobListEntries(Form1& form);
