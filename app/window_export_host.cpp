/*
 * Carries the export run's questions and orders to the main window's widgets, job list and
 * services. What it reads is fetched anew at each call, so an edit made to the folder box or the
 * list during a run shows at the next call.
 */
#include "app/window_export_host.h"

#include "app/services.h"
#include "export/output_formats.h"
#include "joblist/job_list.h"
#include "platform/event_loop.h"
#include "platform/picture_box.h"
#include "platform/text_progress_bar.h"

#include <QLineEdit>
#include <QRadioButton>

#include <iterator>

QString WindowExportHost::outputFolder() const { return form_.Text3->text(); }

// The options show the window's formats in the order of the formats' table.
OutputFormat WindowExportHost::chosenFormat() const {
    const QRadioButton* const options[] = {form_.Option1, form_.Option2, form_.Option3};
    // Options and formats are paired by position: with Option2 checked the result is formats[1].
    // The loop stops at the shorter of the two lists.
    const std::vector<OutputFormat> formats = WindowFormats();
    for (size_t i = 0; i < std::size(options) && i < formats.size(); ++i)
        if (options[i]->isChecked())
            return formats[i];
    // Reached when no option that has a format is checked.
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
    // Ending the busy state sets the default pointer, not one remembered from before.
    form_.setMousePointer(busy ? Form1::Pointer::Hourglass : Form1::Pointer::Default);
}

void WindowExportHost::setScratchPicture(const QImage& picture) {
    form_.Creator->setPicture(picture);
}

QImage WindowExportHost::scratchPicture() const { return form_.Creator->picture(); }

void WindowExportHost::yield() { DoEvents(); }

automation::Factory& WindowExportHost::automation() { return form_.services().automation; }
