#pragma once

#include <QString>

class Dialogs;
class QWidget;

// The folder chooser. It keeps the folder to preselect for as long as it is
// open.
class FolderBrowser {
public:
    explicit FolderBrowser(Dialogs& dialogs) : dialogs_(dialogs) {}

    // The chosen folder without a trailing separator ("/" stays "/"), empty on
    // cancel. start is preselected when the chooser opens.
    QString BrowseForFolder(QWidget* owner, const QString& prompt, const QString& start);

    // The start folder followed by one NUL, as the chooser was given it.
    const QString& InitialBrowseFolder() const { return initialBrowseFolder_; }

private:
    Dialogs& dialogs_;
    QString initialBrowseFolder_;
};

// One-shot use of a FolderBrowser.
QString BrowseForFolder(Dialogs& dialogs, QWidget* owner, const QString& prompt,
                        const QString& start);
