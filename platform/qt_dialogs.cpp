/*
 * Shows the program's modal dialogs through Qt and turns their results into the plain answers of
 * the Dialogs interface. Message and prompt texts pass through WithLineBreaks first, and file
 * filters through qtNameFilters. Each dialog lives on the stack for one call, so no state is
 * shared between calls. A cancelled prompt, file or folder dialog gives an empty result instead of
 * an error.
 */
#include "platform/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon qtIcon(DialogIcon icon) {
    switch (icon) {
    case DialogIcon::Exclamation:
        return QMessageBox::Warning;
    case DialogIcon::Question:
        return QMessageBox::Question;
    case DialogIcon::Information:
        return QMessageBox::Information;
    case DialogIcon::Critical:
        return QMessageBox::Critical;
    case DialogIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QString WithLineBreaks(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only a return without a following line feed is replaced, so "a\rb\r\nc" becomes
        // "a\nb\r\nc" and an existing pair does not turn into two breaks. The length test comes
        // first because a return may be the last character.
        const bool loneReturn = text[i] == QLatin1Char('\r') &&
                                (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n'));
        shown += loneReturn ? QLatin1Char('\n') : text[i];
    }
    return shown;
}

DialogAnswer QtDialogs::messageBox(QWidget* owner, const QString& text, const QString& caption,
                                   DialogButtons buttons, DialogIcon icon) {
    QMessageBox box(
        qtIcon(icon), caption, WithLineBreaks(text),
        buttons == DialogButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
        owner);
    const int result = box.exec();
    // A box with only an OK button has one answer, however it was closed. For a Yes/No box,
    // anything but Yes counts as No.
    if (buttons == DialogButtons::Ok)
        return DialogAnswer::Ok;
    return result == QMessageBox::Yes ? DialogAnswer::Yes : DialogAnswer::No;
}

QString QtDialogs::inputBox(QWidget* owner, const QString& prompt, const QString& title,
                            const QString& preset) {
    bool ok = false;
    QString answer =
        QInputDialog::getText(owner, title, WithLineBreaks(prompt), QLineEdit::Normal, preset, &ok);
    // Cancelling gives a null string, whatever was typed.
    return ok ? answer : QString();
}

QStringList qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Labels and patterns alternate. "Photoshop Files (*.psd)|*.psd|" splits into three parts, the
    // last one empty; the loop takes parts 0 and 1 and stops at 2, so a trailing bar or an
    // unpaired label adds no filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The label is cut at its first " (" because the patterns are appended in parentheses,
        // where Qt expects them separated by spaces.
        filters << QStringLiteral("%1 (%2)").arg(parts[i].section(QLatin1String(" ("), 0, 0),
                                                 patterns);
    }
    return filters;
}

QStringList QtDialogs::openFiles(QWidget* owner, const FileDialogRequest& request) {
    QFileDialog dialog(owner, request.title, request.initialFolder);
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
    dialog.setNameFilters(qtNameFilters(request.filter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtDialogs::browseForFolder(QWidget* owner, const QString& prompt,
                                   const QString& startFolder) {
    QFileDialog dialog(owner, prompt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!startFolder.isEmpty()) {
        // Preselect the start folder itself, shown inside its parent.
        QDir start(startFolder);
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.absolutePath());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QDir::cleanPath(dialog.selectedFiles().constFirst());
}
