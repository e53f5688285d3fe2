// "tessaply" without "export", started where there is no display to show the
// window on (a server, a container, ssh): it answers what it can and says why
// it cannot open, without Qt's abort.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct Case {
    const char* what;
    QStringList arguments;
    const char* display;  // DISPLAY, or nullptr for none at all
    int exitCode;
    const char* stdoutHolds;
    const char* stderrHolds;
};

TEST(WindowArguments, WithoutADisplayTheProgramAnswersOrSaysWhyNot) {
    const QString program = QStringLiteral(TESSAPLY_APP_DIR "/tessaply");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    const QString noDisplay =
        QStringLiteral("needs a display; without one, use \"tessaply export\"");
    // A display number nothing listens on: named, but not reachable.
    const char* unreachable = ":7391";
    const Case cases[] = {
        {"help", {QStringLiteral("--help")}, nullptr, 0, "tessaply export --help", ""},
        {"short help", {QStringLiteral("-h")}, nullptr, 0, "Usage: tessaply [DOCUMENT...]", ""},
        {"version",
         {QStringLiteral("--version")},
         nullptr,
         0,
         "Tessaply " TESSAPLY_TEST_VERSION,
         ""},
        {"help with a display named",
         {QStringLiteral("--help")},
         unreachable,
         0,
         "tessaply export [options] PATH...",
         ""},
        {"the window", {}, nullptr, 2, "", "needs a display"},
        {"the window with documents", {QStringLiteral("a.psd")}, nullptr, 2, "", "needs a display"},
        {"a display that cannot be reached", {}, unreachable, 2, "", "needs a display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000)) << process.errorString().toStdString();
        // A crash (Qt's abort, a core dump) is what this guards against.
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(out.contains(QLatin1String(c.stdoutHolds))) << out.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.stderrHolds))) << err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(err.contains(noDisplay)) << err.toStdString();
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
    }
}

}  // namespace
