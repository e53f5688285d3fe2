#include "app/window_export_host.h"

#include "app/services.h"
#include "joblist/job_list.h"
#include "platform/event_loop.h"
#include "platform/picture_box.h"
#include "platform/text_progress_bar.h"

#include <QLineEdit>
#include <QRadioButton>

QString WindowExportHost::outputFolder() const { return form_.Text3->text(); }

OutputFormat WindowExportHost::chosenFormat() const {
    if (form_.Option1->isChecked())
        return OutputFormat::Psd;
    if (form_.Option2->isChecked())
        return OutputFormat::Jpg;
    if (form_.Option3->isChecked())
        return OutputFormat::Bmp;
    return OutputFormat::None;
}

int WindowExportHost::jobCount() const { return form_.jobList().count(); }

QString WindowExportHost::jobPath(int i) const { return form_.jobList().text(i); }

void WindowExportHost::setProgressPercent(double percent) {
    form_.ProgressBar1->setPercent(percent);
}

void WindowExportHost::setProgressCaption(const QString& caption) {
    form_.ProgressBar1->setCaption(caption);
}

void WindowExportHost::setBusy(bool busy) {
    form_.setMousePointer(busy ? Form1::Pointer::Hourglass : Form1::Pointer::Default);
}

void WindowExportHost::setScratchPicture(const QImage& picture) {
    form_.Creator->setPicture(picture);
}

QImage WindowExportHost::scratchPicture() const { return form_.Creator->picture(); }

void WindowExportHost::yield() { DoEvents(); }

automation::Factory& WindowExportHost::automation() { return form_.services().automation; }
