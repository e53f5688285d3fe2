#include "app/output_options.h"

#include "app/main_window.h"
#include "app/settings_store.h"
#include "app/shell_utils.h"
#include "app/trapped_handler.h"
#include "app/vendor.h"
#include "joblist/folder_scan.h"

#include <QLineEdit>

void Option1_Click(Form1& form) {
    form.settings().write(QStringLiteral("Option"), QStringLiteral("1"));
}

void Option2_Click(Form1& form) {
    form.settings().write(QStringLiteral("Option"), QStringLiteral("2"));
}

void Option3_Click(Form1& form) {
    form.settings().write(QStringLiteral("Option"), QStringLiteral("3"));
}

void Text3_Change(Form1& form) {
    form.settings().write(QStringLiteral("Folder"), form.Text3->text());
}

void PushButton4_Click(Form1& form) {
    TrappedHandler handler(form.dialogs(), &form,
                           QStringLiteral("in Brintmoor2021/08/31.Form1.PushButton4_Click "));
    QString chosen;
    handler.step(100, [&] {
        chosen = BrowseForFolder(form, QStringLiteral("Select Folder"), QString());
    });
    if (!handler.test(102, [&] { return !chosen.isEmpty(); }))
        return;
    QString folder;
    handler.step(104, [&] {
        folder = PathCollapse(chosen + QLatin1Char('/'));
        form.Text3->setText(folder);
    });
    handler.step(106, [&] { form.settings().write(QStringLiteral("Folder"), folder); });
}

void PushButton16_Click(Form1& form) {
    TrappedHandler handler(form.dialogs(), &form,
                           QStringLiteral("in Brintmoor2021/08/31.Form1.PushButton16_Click "));
    handler.step(100, [&] {
        form.MsgBox(QStringLiteral("Questions? Please contact Team Velmora at ") + Vendor::kContactPage);
    });
}
