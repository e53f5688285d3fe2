#include "platform/common_dialog.h"

#include "platform/app_error.h"
#include "platform/dialogs.h"

#include <QFileInfo>

CommonDialog::CommonDialog(QObject* parent) : QObject(parent) {}

void CommonDialog::ShowOpen(Dialogs& dialogs, QWidget* owner) {
    FileDialogRequest request;
    request.title = DialogTitle;
    request.filter = Filter;
    request.multiSelect = (Flags & AllowMultiselect) != 0;
    const QStringList chosen = dialogs.openFiles(owner, request);

    QString text;
    if (chosen.size() == 1) {
        text = chosen.constFirst();
    } else if (chosen.size() > 1) {
        text = QFileInfo(chosen.constFirst()).absolutePath();
        for (const QString& path : chosen)
            text += QChar(u'\0') + QFileInfo(path).fileName();
    }
    // The returned text and its terminating NUL must fit the buffer.
    if (text.size() >= MaxFileSize)
        throw AppError(ErrorNumber::FileNameBufferTooSmall,
                       QStringLiteral("The file name buffer is too small for the selected files"));
    FileName = text;
}
