#include "joblist/add_files.h"

#include "joblist/folder_scan.h"
#include "joblist/job_list.h"
#include "joblist/job_list_host.h"
#include "platform/app_error.h"
#include "platform/common_dialog.h"
#include "platform/error_context.h"
#include "platform/file_attributes.h"
#include "platform/shell_utils.h"
#include "platform/trapped_handler.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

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

void PushButton1_Click(JobListHost& host) {
    TrappedHandler handler(host.dialogs(), host.owner(), FormHandlerContext(u"PushButton1_Click"));
    // The dialog's name buffer holds 30000 characters; more names than that
    // are better added by folder.
    handler.onError(ErrorNumber::FileNameBufferTooSmall, [&] {
        host.MsgBox(QStringLiteral("You've selected too many files to add.") +
                    QStringLiteral("\r\r") +
                    QStringLiteral("Please try adding via the \"Add All\" button."));
    });
    CommonDialog& dialog = host.fileDialog();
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
    handler.step(110, [&] { dialog.ShowOpen(host.dialogs(), host.owner()); });
    if (handler.ended())
        return;
    if (handler.test(112, [&] { return dialog.FileName.isEmpty(); }))
        return;

    // One name is a full path; several are the folder, then each file's name.
    QStringList pieces;
    handler.step(114, [&] { pieces = dialog.FileName.split(QChar(u'\0')); });
    if (handler.test(116, [&] { return pieces.size() == 1; })) {
        handler.step(118, [&] { host.jobList().append(pieces.constFirst()); });
        return;
    }
    QString folder;
    handler.step(120, [&] { folder = pieces.value(0); });
    for (qsizetype i = 1; i < pieces.size(); ++i)
        handler.step(122, [&] {
            host.jobList().append(PathCollapse(folder + QLatin1Char('/') + pieces[i]));
        });
}

void ListView1_OLEDragOver(JobListHost&, QDragMoveEvent* event) {
    if (!localPaths(event->mimeData()).isEmpty())
        return;
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

namespace {

// Files as they are; folders with every file of theirs and below.
void AddPaths(TrappedHandler& handler, JobListHost& host, const QStringList& paths) {
    for (const QString& path : paths) {
        if (!handler.test(102, [&] { return FolderExists(path); })) {
            handler.step(104, [&] { host.jobList().append(path); });
            continue;
        }
        QStringList folders;
        handler.step(106, [&] { folders = {path + QLatin1Char('/')}; });
        handler.step(108, [&] { GetSubDirectories2016(host, folders, true); });
        AddFilesOfFolders(handler, 110, host.jobList(), folders, QStringLiteral("*.*"));
    }
}

TrappedHandler DropHandler(JobListHost& host) {
    return TrappedHandler(host.dialogs(), host.owner(),
                          FormHandlerContext(u"ListView1_OLEDragDrop"));
}

}  // namespace

void ListView1_OLEDragDrop(JobListHost& host, QDropEvent* event) {
    TrappedHandler handler = DropHandler(host);
    QStringList dropped;
    handler.step(100, [&] { dropped = localPaths(event->mimeData()); });
    AddPaths(handler, host, dropped);
}

void AddDroppedPaths(JobListHost& host, const QStringList& paths) {
    TrappedHandler handler = DropHandler(host);
    AddPaths(handler, host, paths);
}
