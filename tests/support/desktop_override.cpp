#include "tests/support/desktop_override.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

void restore(const char* name, const QByteArray& saved) {
    if (saved.isNull())
        qunsetenv(name);
    else
        qputenv(name, saved);
}

}  // namespace

DesktopOverride::DesktopOverride(const QString& desktop, const QString& home)
    : savedConfig_(qgetenv("XDG_CONFIG_HOME")), savedHome_(qgetenv("HOME")) {
    QFile file(config_.filePath("user-dirs.dirs"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
    file.close();
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    if (!home.isNull())
        qputenv("HOME", home.toUtf8());
}

DesktopOverride::~DesktopOverride() {
    restore("XDG_CONFIG_HOME", savedConfig_);
    restore("HOME", savedHome_);
}
