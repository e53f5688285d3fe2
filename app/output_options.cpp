#include "app/output_options.h"

#include "app/main_window.h"
#include "platform/error_context.h"
#include "platform/folder_browser.h"
#include "platform/settings_store.h"
#include "platform/shell_utils.h"
#include "platform/trapped_handler.h"
#include "platform/vendor.h"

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
    TrappedHandler handler(form.dialogs(), &form, FormHandlerContext(u"PushButton4_Click"));
    QString chosen;
    handler.step(100, [&] {
        chosen = BrowseForFolder(form.dialogs(), &form, QStringLiteral("Select Folder"), QString());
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
    TrappedHandler handler(form.dialogs(), &form, FormHandlerContext(u"PushButton16_Click"));
    handler.step(100, [&] {
        form.MsgBox(QStringLiteral("Questions? Please contact Team Velmora at ") +
                    Vendor::kContactPage);
    });
}
