#include "tests/support/test_window.h"

#include "joblist/job_list.h"

TestWindow::TestWindow() : TestWindow(QString()) {}

TestWindow::TestWindow(const QString& appFolder, const QString& settingsPath) {
    settings =
        std::make_unique<SettingsStore>(settingsPath.isEmpty() ? settingsFile() : settingsPath);
    services = std::make_unique<Services>(Services{dialogs, *settings, automation,
                                                   appFolder.isEmpty() ? dir.path() : appFolder,
                                                   [this] { ++endProgramCalls; },
                                                   [this](const QUrl& url) {
                                                       openedUrls.push_back(url);
                                                       return openUrlSucceeds;
                                                   },
                                                   [this](unsigned) { return randomFraction; }});
    form = std::make_unique<Form1>(*services);
}

QString TestWindow::settingsFile() const {
    return settings ? settings->fileName() : dir.filePath(QStringLiteral("settings/Velmora.ini"));
}

QStringList JobListEntries(Form1& form) {
    QStringList texts;
    for (int i = 1; i <= form.jobList().count(); ++i)
        texts << form.jobList().text(i);
    return texts;
}
