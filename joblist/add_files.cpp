#include "joblist/add_files.h"

#include "app/main_window.h"
#include "app/shell_utils.h"
#include "app/trapped_handler.h"
#include "joblist/folder_scan.h"
#include "joblist/job_list.h"
#include "platform/app_error.h"
#include "platform/common_dialog.h"
#include "platform/file_attributes.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

const QString kAddContext = QStringLiteral("in Brintmoor2021/08/31.Form1.PushButton1_Click ");
const QString kDropContext = QStringLiteral("in Brintmoor2021/08/31.Form1.ListView1_OLEDragDrop ");

QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

}  // namespace

void PushButton1_Click(Form1& form) {
    TrappedHandler handler(form.dialogs(), &form, kAddContext);
    // The dialog's name buffer holds 30000 characters; more names than that
    // are better added by folder.
    handler.onError(ErrorNumber::FileNameBufferTooSmall, [&] {
        form.MsgBox(QStringLiteral("You've selected too many files to add.") + QStringLiteral("\r\r") +
                    QStringLiteral("Please try adding via the \"Add All\" button."));
    });
    CommonDialog& dialog = *form.CommonDialog1;
    handler.step(100, [&] { dialog.FileName.clear(); });
    handler.step(102, [&] {
        dialog.DialogTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
    });
    handler.step(104, [&] { dialog.Filter = QStringLiteral("Photoshop Files (*.psd)|*.psd|"); });
    handler.step(106, [&] {
        dialog.Flags = CommonDialog::AllowMultiselect | CommonDialog::Explorer |
                       CommonDialog::LongNames | CommonDialog::ReadOnly;
    });
    handler.step(108, [&] { dialog.MaxFileSize = 30000; });
    handler.step(110, [&] { dialog.ShowOpen(form.dialogs(), &form); });
    if (handler.ended())
        return;
    if (handler.test(112, [&] { return dialog.FileName.isEmpty(); }))
        return;

    // One name is a full path; several are the folder, then each file's name.
    QStringList pieces;
    handler.step(114, [&] { pieces = dialog.FileName.split(QChar(u'\0')); });
    if (handler.test(116, [&] { return pieces.size() == 1; })) {
        handler.step(118, [&] { form.jobList().append(pieces.constFirst()); });
        return;
    }
    QString folder;
    handler.step(120, [&] { folder = pieces.value(0); });
    for (qsizetype i = 1; i < pieces.size(); ++i)
        handler.step(122, [&] {
            form.jobList().append(PathCollapse(folder + QLatin1Char('/') + pieces[i]));
        });
}

void ListView1_OLEDragOver(Form1&, QDragMoveEvent* event) {
    if (!localPaths(event->mimeData()).isEmpty())
        return;
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

void ListView1_OLEDragDrop(Form1& form, QDropEvent* event) {
    TrappedHandler handler(form.dialogs(), &form, kDropContext);
    QStringList dropped;
    handler.step(100, [&] { dropped = localPaths(event->mimeData()); });
    for (const QString& path : dropped) {
        if (!handler.test(102, [&] { return FolderExists(path); })) {
            handler.step(104, [&] { form.jobList().append(path); });
            continue;
        }
        QStringList folders;
        handler.step(106, [&] { folders = {path + QLatin1Char('/')}; });
        handler.step(108, [&] { GetSubDirectories2016(form, folders, true); });
        AddFilesOfFolders(handler, 110, form.jobList(), folders, QStringLiteral("*.*"));
    }
}
