// font-inspect run as a user runs it: its JSON for a font, a damaged file and
// a file that is no font, and its refusal of what is not a file.
#include "tests/extras/font_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

Outcome inspect(const QString& path) {
    const QString program = QStringLiteral(TESSAPLY_APP_DIR "/font-inspect");
    if (!QFileInfo(program).isExecutable()) {
        ADD_FAILURE() << program.toStdString() << " is not built";
        return {};
    }
    QProcess process;
    process.start(program, {path});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "font-inspect did not finish: " << process.errorString().toStdString();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QJsonObject parsed(const Outcome& outcome) {
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(outcome.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << outcome.out.toStdString();
    return json.object();
}

TEST(FontInspect, PrintsTheTestFont) {
    const Outcome outcome = inspect(kProbeFont);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    const QJsonObject json = parsed(outcome);
    EXPECT_EQ(json.keys(), (QStringList{"bold", "faceName", "installed", "italic", "names",
                                        "strikeOut", "underlined", "valid"}));
    EXPECT_TRUE(json["valid"].toBool());
    EXPECT_FALSE(json["installed"].toBool());
    EXPECT_EQ(json["faceName"].toString(), kProbeFamily);
    const QJsonObject names = json["names"].toObject();
    const QStringList expected = {"Made for Tessaply's tests; no rights reserved.",
                                  "Tessaply Probe",
                                  "Regular",
                                  "Tessaply Probe Regular 1.000",
                                  "Tessaply Probe Regular",
                                  "Version 1.000",
                                  "TessaplyProbe-Regular",
                                  "Tessaply Probe is a test font."};
    ASSERT_EQ(names.size(), 8);
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ(names[QString::number(id)].toString(), expected[id]) << id;
    EXPECT_FALSE(json["bold"].toBool());
    EXPECT_FALSE(json["italic"].toBool());
}

TEST(FontInspect, DamagedAndForeignFilesPrintWhatWasRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile font(kProbeFont);
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    const QByteArray bytes = font.readAll();
    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
        QString family;
    };
    // The test font's head ends at 226, its name table at 1573.
    const Case cases[] = {
        {"cut-in-name.ttf", bytes.left(1000), true, ""},
        {"cut-after-name.ttf", bytes.left(1574), true, kProbeFamily},
        {"text.ttf", "not a font at all\n", false, ""},
        {"empty.ttf", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const Outcome outcome = inspect(path);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        const QJsonObject json = parsed(outcome);
        EXPECT_EQ(json["valid"].toBool(), c.valid);
        EXPECT_EQ(json["names"]["1"].toString(), c.family);
    }
}

TEST(FontInspect, RefusesWhatIsNotAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& path : {dir.path(), dir.filePath("missing.ttf")}) {
        SCOPED_TRACE(path.toStdString());
        const Outcome outcome = inspect(path);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.out.isEmpty());
        EXPECT_TRUE(outcome.err.contains(path.toUtf8())) << outcome.err.toStdString();
    }
}

}  // namespace
