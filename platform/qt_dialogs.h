#pragma once

#include "platform/dialogs.h"

// The dialogs a user sees: QMessageBox, QInputDialog and QFileDialog.
class QtDialogs final : public Dialogs {
public:
    DialogAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                            DialogButtons buttons, DialogIcon icon) override;
    QString inputBox(QWidget* owner, const QString& prompt, const QString& title,
                     const QString& preset) override;
    QStringList openFiles(QWidget* owner, const FileDialogRequest& request) override;
    QString browseForFolder(QWidget* owner, const QString& prompt,
                            const QString& startFolder) override;
};

// The text as a box shows it: a lone carriage return, as the program's texts
// use them, becomes a line break.
QString WithLineBreaks(const QString& text);

// "Photoshop Files (*.psd)|*.psd|" to the name filters QFileDialog takes.
QStringList qtNameFilters(const QString& filter);
