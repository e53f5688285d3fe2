#include "joblist/list_removal.h"

#include "app/main_window.h"
#include "app/trapped_handler.h"
#include "joblist/job_list.h"

namespace {

constexpr int kDeleteKey = 46;

void RemoveSelectedEntry(Form1& form) {
    if (form.isBusy())
        return;
    JobList& list = form.jobList();
    if (list.count() == 0)
        return;
    if (const int selected = list.selected(); selected > 0)
        list.remove(selected);
}

}  // namespace

void ListView1_DblClick(Form1& form) {
    RemoveSelectedEntry(form);
}

void ListView1_KeyDown(Form1& form, int keyCode) {
    if (keyCode == kDeleteKey)
        RemoveSelectedEntry(form);
}

void PushButton5_Click(Form1& form) {
    TrappedHandler handler(form.dialogs(), &form,
                           QStringLiteral("in Brintmoor2021/08/31.Form1.PushButton5_Click "));
    if (handler.test(100, [&] { return !form.isBusy(); }))
        handler.step(102, [&] { form.jobList().clear(); });
}
