#pragma once

#include <QString>
#include <QStringView>

// The location a trapped failure is reported under: project identifier with
// its date stamp, module, procedure and a closing space.

// A handler of one of the program's windows, e.g.
// "in Brintmoor2021/08/31.Splash.Check1_Click ".
inline QString WindowHandlerContext(QStringView window, QStringView procedure) {
    return QStringLiteral("in Brintmoor2021/08/31.") + window.toString() + QLatin1Char('.') +
           procedure.toString() + QLatin1Char(' ');
}

// A handler of the main window, e.g. "in Brintmoor2021/08/31.Form1.PushButton7_Click ".
inline QString FormHandlerContext(QStringView procedure) {
    return WindowHandlerContext(u"Form1", procedure);
}

// A routine of the folder module, e.g. "in OrlenzTitle2021/08/31.AddFolder.GetSubDirectories2016 ".
inline QString AddFolderContext(QStringView procedure) {
    return QStringLiteral("in OrlenzTitle2021/08/31.AddFolder.") + procedure.toString() +
           QLatin1Char(' ');
}
