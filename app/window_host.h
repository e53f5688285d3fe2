#pragma once

#include "app/main_window.h"

// A host over the main window: the window owns the handler's boxes and gives
// them its title. `Host` is the interface the adapter implements.
template <class Host>
class WindowHost : public Host {
public:
    explicit WindowHost(Form1& form) : form_(form) {}

    Dialogs& dialogs() override { return form_.dialogs(); }
    QWidget* owner() override { return &form_; }
    QString applicationTitle() const override { return form_.applicationTitle(); }

protected:
    Form1& form_;
};
