#include "app/output_options.h"

#include "app/main_window.h"
#include "platform/error_context.h"
#include "platform/folder_browser.h"
#include "platform/settings_store.h"
#include "platform/shell_utils.h"
#include "platform/trapped_handler.h"
#include "platform/vendor.h"

#include <QLineEdit>

namespace {

// Stores a choice the moment it is made. A write that fails is reported in
// the error box under the handler's name and line 100, and the program goes
// on; during start-up the failure is left for start-up to report. Returns
// whether the value was stored.
bool StoreChoice(Form1& form, QStringView handlerName, const QString& key, const QString& value) {
    if (form.isStarting()) {
        try {
            form.settings().write(key, value);
            return true;
        } catch (...) {
            form.holdStartupFailure(std::current_exception());
            return false;
        }
    }
    bool stored = false;
    TrappedHandler handler(form.dialogs(), &form, FormHandlerContext(handlerName));
    handler.step(100, [&] {
        form.settings().write(key, value);
        stored = true;
    });
    return stored;
}

}  // namespace

void Option1_Click(Form1& form) {
    StoreChoice(form, u"Option1_Click", QStringLiteral("Option"), QStringLiteral("1"));
}

void Option2_Click(Form1& form) {
    StoreChoice(form, u"Option2_Click", QStringLiteral("Option"), QStringLiteral("2"));
}

void Option3_Click(Form1& form) {
    StoreChoice(form, u"Option3_Click", QStringLiteral("Option"), QStringLiteral("3"));
}

void Text3_Change(Form1& form) {
    const QString key = QStringLiteral("Folder");
    // It runs on every keystroke: once a failure is shown, later ones stay
    // quiet until a write succeeds again.
    if (form.folderWriteFailureShown() && !form.isStarting()) {
        try {
            form.settings().write(key, form.Text3->text());
            form.setFolderWriteFailureShown(false);
        } catch (...) {
        }
        return;
    }
    const bool stored = StoreChoice(form, u"Text3_Change", key, form.Text3->text());
    form.setFolderWriteFailureShown(!stored);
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
