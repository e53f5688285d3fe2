#pragma once

#include "export/window/export_run.h"
#include "tests/support/fake_export_host.h"

#include <QDir>
#include <QTemporaryDir>

#include <vector>

// An export run without a window: a host with an output folder of its own
// and a format, the run started on it, and what it showed read back. The
// test registers the server it wants in host.factory.
struct ExportFixture {
    explicit ExportFixture(OutputFormat format = OutputFormat::Bmp) {
        out = dir.filePath("out") + "/";
        QDir().mkpath(out);
        host.folder = out;
        host.format = format;
    }

    void start() { PushButton7_Click(host); }

    // Every entry of the output folder, hidden ones and folders too, by name.
    QStringList files() const {
        return QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                   QDir::Name);
    }
    // The texts of the error boxes shown, in order.
    QStringList errors() const {
        QStringList texts;
        for (const auto& s : host.scriptedDialogs.shown)
            if (s.caption == QLatin1String("Application Error"))
                texts << s.text;
        return texts;
    }
    // The labels those boxes report.
    std::vector<int> errorLines() const {
        std::vector<int> lines;
        for (const QString& text : errors())
            lines.push_back(text.mid(text.indexOf(QLatin1String("at line ")) + 8, 3).toInt());
        return lines;
    }
    // The texts of every other box.
    QStringList plainMessages() const {
        QStringList texts;
        for (const auto& s : host.scriptedDialogs.shown)
            if (s.caption != QLatin1String("Application Error"))
                texts << s.text;
        return texts;
    }

    QTemporaryDir dir;
    QString out;
    FakeExportHost host;
};
