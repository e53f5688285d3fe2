/*
 * Answers the requests that need no window and turns a start without a reachable display into one
 * readable line. Help and version go to the stream the caller passes, and whatever Qt reports goes
 * to stderr. The guard works by replacing Qt's process-wide message handler while it lives.
 */
#include "app/window_arguments.h"

#include "platform/vendor.h"

#include <QtGlobal>

#include <cstdlib>

namespace {

// The flush matters on the fatal path: std::_Exit need not write out what a stream still buffers.
void Print(std::FILE* file, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), file);
    std::fflush(file);
}

QString HelpText() {
    return QStringLiteral(
        "Usage: tessaply [DOCUMENT...]\n"
        "       tessaply export [options] PATH...\n"
        "\n"
        "Opens the window, with the documents given (PSD, PSB) in its list, to save every\n"
        "layer as a file of its own. The window needs a display; \"tessaply export\" does the\n"
        "same without one (\"tessaply export --help\" lists its options).\n"
        "\n"
        "Options:\n"
        "  -h, --help     Displays help on commandline options.\n"
        "  -v, --version  Displays version information.\n");
}

void ExitWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Anything short of fatal is passed on, with the line end Qt's message text lacks.
    if (type != QtFatalMsg) {
        Print(stderr, message + QLatin1Char('\n'));
        return;
    }
    // Qt's own fatal text lists platform plugins, which is no help here.
    Print(stderr, NoDisplayMessage() + QLatin1Char('\n'));
    // Returning from a fatal message would let Qt abort, so the process ends here, without running
    // destructors or exit handlers.
    std::_Exit(2);
}

}  // namespace

std::optional<int> AnswerWithoutWindow(const QStringList& arguments, std::FILE* out) {
    if (arguments.isEmpty())
        return std::nullopt;
    // Only the first argument counts: "a.psd --help" still opens the window.
    const QString& first = arguments.constFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        Print(out, HelpText());
        return 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        Print(out, QStringLiteral("%1 %2\n").arg(Product::kName, QStringLiteral(TESSAPLY_VERSION)));
        return 0;
    }
    return std::nullopt;
}

bool DisplayNamed(const QStringList& arguments) {
    if (arguments.contains(QLatin1String("-platform")))
        return true;
    // A variable that is set but empty counts as not set.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

QString NoDisplayMessage() {
    return QStringLiteral(
        "tessaply: the window needs a display; without one, use \"tessaply export\" "
        "(see \"tessaply export --help\")");
}

NoDisplayGuard::NoDisplayGuard() { qInstallMessageHandler(ExitWithoutDisplay); }

// Null brings back Qt's default handler, not one installed before the guard.
NoDisplayGuard::~NoDisplayGuard() { qInstallMessageHandler(nullptr); }
