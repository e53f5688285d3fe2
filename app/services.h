#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class Dialogs;
class SettingsStore;
namespace automation {
class Factory;
}

// What the main window is given by whoever creates it: the program gives the
// real services, tests give scripted ones.
struct Services {
    Dialogs& dialogs;
    SettingsStore& settings;
    automation::Factory& automation;
    // The folder holding the program, without a trailing separator.
    QString appFolder;
    // Ends the whole program at once; run when the main window is closed.
    std::function<void()> endProgram;
    // Opens an address or a folder in the desktop's own program for it.
    std::function<bool(const QUrl&)> openUrl;
    // A random fraction from 0 up to (not including) 1, from a generator
    // seeded with `seed`; empty: the program's own generator.
    std::function<double(unsigned seed)> randomFraction = {};
};
