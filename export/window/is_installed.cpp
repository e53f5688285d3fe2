/*
 * Probes for the document engine by creating an application and quitting it at once, and shows a
 * message when none comes back.
 */
#include "export/window/is_installed.h"

#include "export/window/export_host.h"
#include "export/window/photoshop_automation.h"

void CheckPhotoshopInstalled(ExportHost& host) {
    try {
        std::shared_ptr<automation::Application> app;
        // A factory that throws and one that returns null both leave app empty, so either leads to
        // the message.
        try {
            app = host.automation().createObject(automation::kPhotoshopProgId, host.clipboard());
        } catch (...) {
        }
        if (!app) {
            host.MsgBox(QStringLiteral(
                "Photoshop is not installed on this computer. You need to have it installed to "
                "use this software without error. Unfortunately due to changes made by Adobe, "
                "this software does not work with Photoshop CC"));
            return;
        }
        app->quit();
    } catch (...) {
    }
}
