/*
 * Remembers the start folder, shows the chooser and trims the answer.
 */
#include "platform/folder_browser.h"

#include "platform/dialogs.h"

QString FolderBrowser::BrowseForFolder(QWidget* owner, const QString& prompt,
                                       const QString& start) {
    initialBrowseFolder_ = start + QChar(u'\0');
    QString chosen = dialogs_.browseForFolder(owner, prompt, start);
    // "/a/b//" becomes "/a/b"; the size test keeps "/" whole and lets the empty answer of a cancel
    // through.
    while (chosen.size() > 1 && chosen.endsWith(QLatin1Char('/')))
        chosen.chop(1);
    return chosen;
}

QString BrowseForFolder(Dialogs& dialogs, QWidget* owner, const QString& prompt,
                        const QString& start) {
    FolderBrowser browser(dialogs);
    return browser.BrowseForFolder(owner, prompt, start);
}
