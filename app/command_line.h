#pragma once

#include <QStringList>

#include <cstdio>

// Where the command line writes, and whether its errors go to a terminal
// (which then shows a progress bar).
struct CommandOutput {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool errIsTerminal = false;
};

// True when the arguments (without the program's name) ask for the command
// line rather than the window: the first one is "export".
bool IsExportCommand(const QStringList& arguments);

// Documents handed to the window by "Open with", made absolute against the
// current folder as they are: links are not resolved.
QStringList AbsoluteDocumentPaths(const QStringList& arguments);

// Runs "tessaply export [options] PATH..." without a window and returns the
// exit code: 0 when every layer was written, 1 when a document or a layer
// failed, 2 for a usage error (found before any work starts), and 128 plus
// the signal when SIGINT, SIGTERM or SIGHUP stopped the run (see
// interrupt_signals.h): the files finished stay, the one in the making goes.
int RunExportCommand(const QStringList& arguments, const CommandOutput& output);
