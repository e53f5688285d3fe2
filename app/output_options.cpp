#include "app/output_options.h"

#include "app/output_options_host.h"
#include "platform/error_context.h"
#include "platform/folder_browser.h"
#include "platform/settings_store.h"
#include "platform/shell_utils.h"
#include "platform/trapped_handler.h"
#include "platform/vendor.h"

namespace {

// Stores a choice the moment it is made. A write that fails is reported in
// the error box under the handler's name and line 100, and the program goes
// on; during start-up the failure is left for start-up to report. Returns
// whether the value was stored.
bool StoreChoice(OutputOptionsHost& host, QStringView handlerName, const QString& key,
                 const QString& value) {
    if (host.isStarting()) {
        try {
            host.settings().write(key, value);
            return true;
        } catch (...) {
            host.holdStartupFailure(std::current_exception());
            return false;
        }
    }
    bool stored = false;
    TrappedHandler handler(host.dialogs(), host.owner(), FormHandlerContext(handlerName));
    handler.step(100, [&] {
        host.settings().write(key, value);
        stored = true;
    });
    return stored;
}

}  // namespace

void Option1_Click(OutputOptionsHost& host) {
    StoreChoice(host, u"Option1_Click", QStringLiteral("Option"), QStringLiteral("1"));
}

void Option2_Click(OutputOptionsHost& host) {
    StoreChoice(host, u"Option2_Click", QStringLiteral("Option"), QStringLiteral("2"));
}

void Option3_Click(OutputOptionsHost& host) {
    StoreChoice(host, u"Option3_Click", QStringLiteral("Option"), QStringLiteral("3"));
}

void Text3_Change(OutputOptionsHost& host) {
    const QString key = QStringLiteral("Folder");
    // It runs on every keystroke: once a failure is shown, later ones stay
    // quiet until a write succeeds again.
    if (host.folderWriteFailureShown() && !host.isStarting()) {
        try {
            host.settings().write(key, host.folderText());
            host.setFolderWriteFailureShown(false);
        } catch (...) {
        }
        return;
    }
    const bool stored = StoreChoice(host, u"Text3_Change", key, host.folderText());
    host.setFolderWriteFailureShown(!stored);
}

void PushButton4_Click(OutputOptionsHost& host) {
    TrappedHandler handler(host.dialogs(), host.owner(), FormHandlerContext(u"PushButton4_Click"));
    QString chosen;
    handler.step(100, [&] {
        chosen = BrowseForFolder(host.dialogs(), host.owner(), QStringLiteral("Select Folder"),
                                 QString());
    });
    if (!handler.test(102, [&] { return !chosen.isEmpty(); }))
        return;
    QString folder;
    handler.step(104, [&] {
        folder = PathCollapse(chosen + QLatin1Char('/'));
        host.setFolderText(folder);
    });
    handler.step(106, [&] { host.settings().write(QStringLiteral("Folder"), folder); });
}

void PushButton16_Click(OutputOptionsHost& host) {
    TrappedHandler handler(host.dialogs(), host.owner(), FormHandlerContext(u"PushButton16_Click"));
    handler.step(100, [&] {
        host.MsgBox(QStringLiteral("Questions? Please contact Team Velmora at ") +
                    Vendor::kContactPage);
    });
}
