#pragma once

#include "platform/dialogs.h"

#include <QString>

class QWidget;

// What a handler needs to show its boxes: the dialogs, the window that owns
// them (null when there is none) and the caption of every box that brings
// none of its own.
class DialogContext {
public:
    virtual ~DialogContext() = default;

    virtual Dialogs& dialogs() = 0;
    virtual QWidget* owner() = 0;
    virtual QString applicationTitle() const = 0;

    // A message box captioned with the application title.
    DialogAnswer MsgBox(const QString& text, DialogButtons buttons = DialogButtons::Ok,
                        DialogIcon icon = DialogIcon::None) {
        return dialogs().messageBox(owner(), text, applicationTitle(), buttons, icon);
    }
};
