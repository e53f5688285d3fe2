#pragma once

#include <QStringList>

#include <cstdio>
#include <optional>

// "tessaply" without "export" opens the window. What it can answer without
// one (help, version) and what it says when there is no display to open it
// on are settled here, before Qt's GUI starts: a GUI application that cannot
// reach a display aborts.

// Prints the help or the version when the first argument asks for it and
// returns the exit code; nothing when the window is to open.
std::optional<int> AnswerWithoutWindow(const QStringList& arguments, std::FILE* out);

// True when Qt can be expected to find somewhere to show the window: a
// platform chosen outright (environment or -platform), or an X or Wayland
// display named.
bool DisplayNamed(const QStringList& arguments);

// The one line said (with exit code 2) when the window cannot open.
QString NoDisplayMessage();

// Turns Qt's fatal message while the GUI starts (a display named but not
// reachable) into NoDisplayMessage and exit code 2, instead of an abort.
// Active until the returned guard is destroyed.
class NoDisplayGuard {
public:
    NoDisplayGuard();
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
};
