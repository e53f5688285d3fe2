#include "tests/support/scripted_dialogs.h"

namespace {
template <class T>
T take(std::deque<T>& queue, T fallback) {
    if (queue.empty())
        return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}
}  // namespace

DialogAnswer ScriptedDialogs::messageBox(QWidget*, const QString& text, const QString& caption,
                                         DialogButtons buttons, DialogIcon icon) {
    shown.push_back({Kind::Message, text, caption, buttons, icon, {}});
    if (whileShown)
        whileShown(shown.back());
    const DialogAnswer fallback =
        buttons == DialogButtons::YesNo ? DialogAnswer::No : DialogAnswer::Ok;
    return take(messageAnswers, fallback);
}

QString ScriptedDialogs::inputBox(QWidget*, const QString& prompt, const QString& title,
                                  const QString& preset) {
    shown.push_back({Kind::Input, prompt, title, DialogButtons::Ok, DialogIcon::None, preset});
    if (whileShown)
        whileShown(shown.back());
    return take(inputAnswers, QString());
}

QStringList ScriptedDialogs::openFiles(QWidget*, const FileDialogRequest& request) {
    shown.push_back(
        {Kind::OpenFiles, request.title, request.filter, DialogButtons::Ok, DialogIcon::None, {}});
    fileRequests.push_back(request);
    if (whileShown)
        whileShown(shown.back());
    return take(fileAnswers, QStringList());
}

QString ScriptedDialogs::browseForFolder(QWidget*, const QString& prompt,
                                         const QString& startFolder) {
    shown.push_back(
        {Kind::BrowseFolder, prompt, startFolder, DialogButtons::Ok, DialogIcon::None, {}});
    if (whileShown)
        whileShown(shown.back());
    return take(folderAnswers, QString());
}

QStringList ScriptedDialogs::messages() const {
    QStringList texts;
    for (const Shown& s : shown)
        if (s.kind == Kind::Message)
            texts << s.text;
    return texts;
}
