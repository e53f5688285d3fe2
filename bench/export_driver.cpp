// bench-export <psd|jpg|bmp> <output folder> <document>...
//
// One export run exactly as the user starts it: the main window with the real
// document engine, the chosen format, the output folder and the documents in
// the job list, then "Start Saving Layers" (PushButton7_Click). Runs headless;
// every box is answered OK, and any box but the closing "Done." is an error:
// printed to stderr and counted. Exits 0 only for a clean run.
#include "app/main_window.h"
#include "app/services.h"
#include "app/window_export_host.h"
#include "export/window/document_engine.h"
#include "export/window/export_run.h"
#include "export/window/photoshop_automation.h"
#include "joblist/job_list.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class AnswerOkDialogs final : public Dialogs {
public:
    DialogAnswer messageBox(QWidget*, const QString& text, const QString& caption, DialogButtons,
                            DialogIcon) override {
        if (text == QLatin1String("Done.")) {
            ++doneBoxes;
        } else {
            ++errorBoxes;
            std::fprintf(stderr, "bench-export: box \"%s\": %s\n", qUtf8Printable(caption),
                         qUtf8Printable(text));
        }
        return DialogAnswer::Ok;
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QStringList openFiles(QWidget*, const FileDialogRequest&) override { return {}; }
    QString browseForFolder(QWidget*, const QString&, const QString&) override { return {}; }

    int doneBoxes = 0;
    int errorBoxes = 0;
};

QRadioButton* formatOption(Form1& form, const QString& format) {
    if (format == QLatin1String("psd"))
        return form.Option1;
    if (format == QLatin1String("jpg"))
        return form.Option2;
    if (format == QLatin1String("bmp"))
        return form.Option3;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench-export <psd|jpg|bmp> <output folder> <document>...\n");
        return 2;
    }
    const QString outputFolder = QDir(args[2]).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(outputFolder)) {
        std::fprintf(stderr, "bench-export: cannot create %s\n", qUtf8Printable(outputFolder));
        return 2;
    }

    // A settings file of its own, so the run neither reads nor changes the user's.
    QTemporaryDir settingsDir;
    SettingsStore settings(settingsDir.filePath(QStringLiteral("Velmora.ini")));
    AnswerOkDialogs dialogs;
    automation::Factory automation;
    RegisterDocumentEngine(automation);
    Services services{dialogs,    settings,
                      automation, QCoreApplication::applicationDirPath(),
                      [] {},      [](const QUrl&) { return false; }};

    Form1 form(services);
    QRadioButton* option = formatOption(form, args[1]);
    if (!option) {
        std::fprintf(stderr, "bench-export: unknown format %s\n", qUtf8Printable(args[1]));
        return 2;
    }
    option->setChecked(true);
    form.Text3->setText(outputFolder);
    for (qsizetype i = 3; i < args.size(); ++i)
        form.jobList().append(QFileInfo(args[i]).absoluteFilePath());

    PushButton7_Click(form.exportHost());

    if (dialogs.errorBoxes > 0 || dialogs.doneBoxes != 1) {
        std::fprintf(stderr, "bench-export: %d error box(es), %d \"Done.\" box(es)\n",
                     dialogs.errorBoxes, dialogs.doneBoxes);
        return 1;
    }
    return 0;
}
