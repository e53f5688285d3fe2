#pragma once

#include "platform/dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// Dialogs that answer from a script and record what was shown.
class ScriptedDialogs final : public Dialogs {
public:
    enum class Kind { Message, Input, OpenFiles, BrowseFolder };
    struct Shown {
        Kind kind;
        QString text;     // message text, input prompt, dialog title or browse prompt
        QString caption;  // message caption, input title; the start folder for a browse
        DialogButtons buttons = DialogButtons::Ok;
        DialogIcon icon = DialogIcon::None;
        QString preset;  // the input box's preset answer
    };

    DialogAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                            DialogButtons buttons, DialogIcon icon) override;
    QString inputBox(QWidget* owner, const QString& prompt, const QString& title,
                     const QString& preset) override;
    QStringList openFiles(QWidget* owner, const FileDialogRequest& request) override;
    QString browseForFolder(QWidget* owner, const QString& prompt,
                            const QString& startFolder) override;

    // Answers, taken in order; without one a message box answers OK (No for
    // Yes/No), an input box and a folder browser cancel, a file dialog cancels.
    std::deque<DialogAnswer> messageAnswers;
    std::deque<QString> inputAnswers;
    std::deque<QStringList> fileAnswers;
    std::deque<QString> folderAnswers;

    // Runs while each dialog is "open", after it is recorded.
    std::function<void(const Shown&)> whileShown;

    std::vector<Shown> shown;
    std::vector<FileDialogRequest> fileRequests;

    // Texts of the message boxes shown, in order.
    QStringList messages() const;
};
