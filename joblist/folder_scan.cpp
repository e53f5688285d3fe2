#include "joblist/folder_scan.h"

#include "joblist/job_list.h"
#include "joblist/job_list_host.h"
#include "platform/error_context.h"
#include "platform/event_loop.h"
#include "platform/folder_browser.h"
#include "platform/settings_store.h"
#include "platform/trapped_handler.h"

void GetSubDirectories2016(Dialogs& dialogs, QWidget* owner, QStringList& folders, bool recurse,
                           std::function<void()> yield) {
    TrappedHandler handler(dialogs, owner, AddFolderContext(u"GetSubDirectories2016"));
    TrappedSteps steps(handler);
    FolderWalk walk(steps, yield ? std::move(yield) : std::function<void()>(DoEvents));
    walk.GetSubDirectories2016(folders, recurse);
}

void GetSubDirectories2016(JobListHost& host, QStringList& folders, bool recurse) {
    GetSubDirectories2016(host.dialogs(), host.owner(), folders, recurse,
                          [&host] { host.yield(); });
}

int AddFilesOfFolders(TrappedHandler& handler, int firstLabel, JobList& jobs,
                      const QStringList& folders, const QString& pattern) {
    TrappedSteps steps(handler);
    return AddFilesOfFolders(
        steps, firstLabel, [&jobs](const QString& path) { jobs.append(path); }, folders,
        QStringList{pattern});
}

void PushButton6_Click(JobListHost& host) {
    TrappedHandler handler(host.dialogs(), host.owner(), FormHandlerContext(u"PushButton6_Click"));
    QString answer;
    handler.step(100, [&] {
        const QString prompt = QStringLiteral("Enter file extension to load:") +
                               QStringLiteral("\r\r") +
                               QStringLiteral(
                                   "(* for all files, txt for all txt files, doc for all "
                                   "doc files, etc.)");
        const QString preset =
            host.settings().read(QStringLiteral("Extension"), QStringLiteral("psd"));
        answer = host.dialogs().inputBox(host.owner(), prompt, host.applicationTitle(), preset);
    });
    if (handler.test(102, [&] { return answer.isEmpty(); }))
        return;
    handler.step(104, [&] { host.settings().write(QStringLiteral("Extension"), answer); });

    QString lastFolder;
    handler.step(
        106, [&] { lastFolder = host.settings().read(QStringLiteral("LastFolder"), QString()); });
    QString chosen;
    handler.step(108, [&] {
        chosen = BrowseForFolder(host.dialogs(), host.owner(),
                                 QStringLiteral("Please select folder:"), lastFolder);
    });
    if (handler.test(110, [&] { return chosen.isEmpty(); }))
        return;
    handler.step(112, [&] { host.settings().write(QStringLiteral("LastFolder"), chosen); });

    handler.step(114, [&] { host.setBusy(true); });
    QStringList folders;
    handler.step(116, [&] { folders = {chosen + QLatin1Char('/')}; });
    handler.step(118, [&] { GetSubDirectories2016(host, folders, true); });
    const int next =
        AddFilesOfFolders(handler, 120, host.jobList(), folders, QStringLiteral("*.") + answer);
    handler.step(next, [&] { host.setBusy(false); });
}
