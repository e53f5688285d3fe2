#include "app/main_window.h"
#include "app/services.h"
#include "app/startup.h"
#include "export/document_engine.h"
#include "export/export_run.h"
#include "export/photoshop_automation.h"
#include "platform/qt_dialogs.h"
#include "platform/settings_store.h"
#include "platform/shell_utils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaply"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));

    QtDialogs dialogs;
    SettingsStore settings;
    automation::Factory automation;
    RegisterDocumentEngine(automation);
    Services services{dialogs,
                      settings,
                      automation,
                      ApplicationFolder(),
                      [] {
                          // Closing the window ends everything at once, even inside a
                          // handler that is yielding to the event loop.
                          std::fflush(nullptr);
                          std::_Exit(0);
                      },
                      [](const QUrl& url) { return QDesktopServices::openUrl(url); },
                      RandomFraction};

    Form1 form(services);
    Form_Load(form);
    // Centred on the screen, at its fixed size.
    form.show();
    if (const QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    return QApplication::exec();
}
