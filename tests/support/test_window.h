#pragma once

#include "app/main_window.h"
#include "app/services.h"
#include "export/window/photoshop_automation.h"
#include "platform/settings_store.h"
#include "tests/support/scripted_dialogs.h"

#include <QTemporaryDir>

#include <memory>

// A main window with scripted dialogs, its own settings file in a temporary
// folder (or the one given), an empty automation factory, a recorded program
// end, recorded opened addresses and a random draw that never visits the home
// page unless a test sets `randomFraction`.
struct TestWindow {
    TestWindow();
    explicit TestWindow(const QString& appFolder, const QString& settingsFile = QString());

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<SettingsStore> settings;
    automation::Factory automation;
    int endProgramCalls = 0;
    std::vector<QUrl> openedUrls;
    // What the desktop answers when asked to open an address.
    bool openUrlSucceeds = true;
    double randomFraction = 0.5;
    std::unique_ptr<Services> services;
    std::unique_ptr<Form1> form;

    QString settingsFile() const;
};

// The texts of the job list's entries, in order.
QStringList JobListEntries(Form1& form);
