#pragma once

#include "platform/dialog_context.h"

#include <QString>

#include <exception>

class SettingsStore;

// What the output options use of their surroundings: the boxes, the settings,
// the output folder box, start-up's state and the folder box's failure flag.
// Read live at every use.
class OutputOptionsHost : public DialogContext {
public:
    virtual SettingsStore& settings() = 0;

    // The output folder box. Setting its text raises the box's change handler.
    virtual QString folderText() const = 0;
    virtual void setFolderText(const QString& text) = 0;

    // While start-up fills the controls, a handler they raise leaves its
    // failure for start-up to report at its own step.
    virtual bool isStarting() const = 0;
    virtual void holdStartupFailure(std::exception_ptr failure) = 0;

    // A failed write of the folder box is reported once until a write succeeds.
    virtual bool folderWriteFailureShown() const = 0;
    virtual void setFolderWriteFailureShown(bool shown) = 0;
};
