#pragma once

#include <QString>
#include <QStringList>

class QWidget;

enum class DialogButtons { Ok, YesNo };
enum class DialogIcon { None, Exclamation, Question, Information, Critical };
enum class DialogAnswer { Ok, Yes, No };

// What the open-file dialog is asked to show.
struct FileDialogRequest {
    QString title;
    QString filter;         // "Description (*.ext)|*.ext|" as the file dialog component takes it
    QString initialFolder;  // empty: the dialog's own choice
    bool multiSelect = false;
};

// Every modal box and file or folder chooser the program shows goes through
// this one interface, so handlers can run with scripted answers in tests.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual DialogAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                                    DialogButtons buttons, DialogIcon icon) = 0;

    // The text entered, or an empty text when the user cancels.
    virtual QString inputBox(QWidget* owner, const QString& prompt, const QString& title,
                             const QString& preset) = 0;

    // Full paths of the chosen files, in the order the dialog gives them; empty on cancel.
    virtual QStringList openFiles(QWidget* owner, const FileDialogRequest& request) = 0;

    // The chosen folder without a trailing separator (the root keeps its own), or an
    // empty text on cancel. startFolder, when not empty, is selected as the dialog opens.
    virtual QString browseForFolder(QWidget* owner, const QString& prompt,
                                    const QString& startFolder) = 0;
};
