/*
 * Forwards the output options' reads and writes to the settings, the folder box and the start-up
 * state held by the form.
 */
#include "app/window_output_options_host.h"

#include <QLineEdit>

SettingsStore& WindowOutputOptionsHost::settings() { return form_.settings(); }

QString WindowOutputOptionsHost::folderText() const { return form_.Text3->text(); }

// QLineEdit emits textChanged only when the text differs.
void WindowOutputOptionsHost::setFolderText(const QString& text) { form_.Text3->setText(text); }

bool WindowOutputOptionsHost::isStarting() const { return form_.isStarting(); }

void WindowOutputOptionsHost::holdStartupFailure(std::exception_ptr failure) {
    form_.holdStartupFailure(failure);
}
