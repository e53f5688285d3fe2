#include "app/command_line.h"
#include "app/main_window.h"
#include "app/services.h"
#include "app/startup.h"
#include "app/window_arguments.h"
#include "app/window_job_list_host.h"
#include "export/window/document_engine.h"
#include "export/window/photoshop_automation.h"
#include "joblist/add_files.h"
#include "pictures/large_buffer.h"
#include "platform/qt_dialogs.h"
#include "platform/settings_store.h"
#include "platform/shell_utils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

// "tessaply export ...": no window, no display needed.
int RunCommandLine(int argc, char* argv[]) {
    KeepFreedBuffersForReuse();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tessaply"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    CommandOutput output;
    // Decides between the progress bar and plain lines.
    output.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    // Drops the program's name but keeps "export", which ParseArguments skips itself.
    return RunExportCommand(QCoreApplication::arguments().mid(1), output);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && IsExportCommand({QString::fromLocal8Bit(argv[1])}))
        return RunCommandLine(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<int> answered = AnswerWithoutWindow(arguments, stdout))
        return *answered;
    if (!DisplayNamed(arguments)) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage().toLocal8Bit().constData());
        return 2;
    }

    std::optional<NoDisplayGuard> startingGui(std::in_place);
    QApplication app(argc, argv);
    startingGui.reset();
    QApplication::setApplicationName(QStringLiteral("Tessaply"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    // Lets a Wayland desktop match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velmora.Tessaply"));

    QtDialogs dialogs;
    SettingsStore settings;
    automation::Factory automation;
    RegisterDocumentEngine(automation);
    Services services{dialogs,
                      settings,
                      automation,
                      ApplicationFolder(),
                      [] {
                          // Closing the window ends everything at once, even inside a
                          // handler that is yielding to the event loop.
                          std::fflush(nullptr);
                          std::_Exit(0);
                      },
                      [](const QUrl& url) { return QDesktopServices::openUrl(url); },
                      RandomFraction};

    Form1 form(services);
    Form_Load(form);
    // Documents from a file manager's "Open with" join the list as a drop does.
    AddDroppedPaths(form.jobListHost(), AbsoluteDocumentPaths(QApplication::arguments().mid(1)));
    // Centred on the screen, at its fixed size.
    form.show();
    if (const QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    return QApplication::exec();
}
