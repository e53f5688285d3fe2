#include "export/is_installed.h"

#include "app/main_window.h"
#include "app/services.h"
#include "export/photoshop_automation.h"

void CheckPhotoshopInstalled(Form1& form) {
    try {
        std::shared_ptr<automation::Application> app;
        try {
            app = form.services().automation.createObject(automation::kPhotoshopProgId);
        } catch (...) {
        }
        if (!app) {
            form.MsgBox(QStringLiteral(
                "Photoshop is not installed on this computer. You need to have it installed to "
                "use this software without error. Unfortunately due to changes made by Adobe, "
                "this software does not work with Photoshop CC"));
            return;
        }
        app->quit();
    } catch (...) {
    }
}
