/*
 * Double-click and the Delete key share one path that takes out the selected entry, while the
 * button's handler empties the whole list.
 */
#include "joblist/list_removal.h"

#include "joblist/job_list.h"
#include "joblist/job_list_host.h"
#include "platform/error_context.h"
#include "platform/trapped_handler.h"

namespace {

// Must match the code ListView::keyCode gives for Qt::Key_Delete.
constexpr int kDeleteKey = 46;

void RemoveSelectedEntry(JobListHost& host) {
    if (host.isBusy())
        return;
    JobList& list = host.jobList();
    if (list.count() == 0)
        return;
    // Positions start at 1, so 0 means nothing is selected.
    if (const int selected = list.selected(); selected > 0)
        list.remove(selected);
}

}  // namespace

void ListView1_DblClick(JobListHost& host) { RemoveSelectedEntry(host); }

void ListView1_KeyDown(JobListHost& host, int keyCode) {
    if (keyCode == kDeleteKey)
        RemoveSelectedEntry(host);
}

void PushButton5_Click(JobListHost& host) {
    TrappedHandler handler(host.dialogs(), host.owner(), FormHandlerContext(u"PushButton5_Click"));
    if (handler.test(100, [&] { return !host.isBusy(); }))
        handler.step(102, [&] { host.jobList().clear(); });
}
