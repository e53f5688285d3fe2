// The window as the export run and the list handlers see it: each value the
// hosts give comes from the right control, and "Start Saving Layers" runs
// the export on the window's own host.
#include "app/main_window.h"
#include "app/window_export_host.h"
#include "app/window_job_list_host.h"
#include "export/window/document_engine.h"
#include "export/window/picture_clipboard.h"
#include "joblist/job_list.h"
#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"
#include "platform/common_dialog.h"
#include "platform/picture_box.h"
#include "platform/text_progress_bar.h"
#include "psd/write/writer.h"
#include "tests/support/fake_automation.h"
#include "tests/support/psd_writer_fixtures.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TEST(WindowExportHost, ReadsAndWritesTheWindowsControls) {
    TestWindow t;
    Form1& form = *t.form;
    WindowExportHost& host = form.exportHost();

    form.Text3->setText("/typed/folder/");
    EXPECT_EQ(host.outputFolder(), QStringLiteral("/typed/folder/"));

    const struct {
        QRadioButton* option;
        OutputFormat format;
    } options[] = {{form.Option1, OutputFormat::Psd},
                   {form.Option2, OutputFormat::Jpg},
                   {form.Option3, OutputFormat::Bmp}};
    EXPECT_EQ(host.chosenFormat(), OutputFormat::None);
    for (const auto& o : options) {
        o.option->setChecked(true);
        EXPECT_EQ(host.chosenFormat(), o.format) << o.option->text().toStdString();
    }

    form.jobList().append("/in/a.psd");
    form.jobList().append("/in/b.psd");
    EXPECT_EQ(host.jobCount(), 2);
    EXPECT_EQ(host.jobPath(2), QStringLiteral("/in/b.psd"));

    host.setProgressPercent(37.5);
    host.setProgressCaption("Processing: a.psd");
    EXPECT_EQ(form.ProgressBar1->percent(), 37.5);
    EXPECT_EQ(form.ProgressBar1->text(), QStringLiteral("Processing: a.psd"));

    host.setBusy(true);
    EXPECT_EQ(form.mousePointer(), Form1::Pointer::Hourglass);
    EXPECT_TRUE(form.jobListHost().isBusy());
    host.setBusy(false);
    EXPECT_EQ(form.mousePointer(), Form1::Pointer::Default);

    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::magenta);
    host.setScratchPicture(picture);
    EXPECT_EQ(form.Creator->picture(), picture);

    // The window's clipboard is the desktop's. Letting go clears only what
    // is still ours.
    host.clipboard().setPicture(picture);
    EXPECT_EQ(host.clipboard().picture().convertToFormat(QImage::Format_ARGB32), picture);
    host.clipboard().clear();
    EXPECT_TRUE(host.clipboard().picture().isNull());
    host.clipboard().setPicture(picture);
    QGuiApplication::clipboard()->setText("copied by the user meanwhile");
    host.clipboard().release();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied by the user meanwhile"));
    host.clipboard().setPicture(picture);
    host.clipboard().release();
    EXPECT_TRUE(host.clipboard().picture().isNull());

    form.setApplicationTitle("Title");
    EXPECT_EQ(host.applicationTitle(), QStringLiteral("Title"));
    EXPECT_EQ(host.owner(), &form);
    EXPECT_EQ(&host.automation(), &t.automation);
}

TEST(WindowJobListHost, GivesTheWindowsListDialogAndPointer) {
    TestWindow t;
    Form1& form = *t.form;
    WindowJobListHost& host = form.jobListHost();
    EXPECT_EQ(&host.jobList(), &form.jobList());
    EXPECT_EQ(&host.fileDialog(), form.CommonDialog1);
    EXPECT_EQ(&host.settings(), t.settings.get());
    host.setBusy(true);
    EXPECT_EQ(form.mousePointer(), Form1::Pointer::Hourglass);
    EXPECT_EQ(host.owner(), &form);
    host.setBusy(false);
    EXPECT_FALSE(host.isBusy());
}

TEST(WindowExportHost, AClickOnStartDuringARunDoesNothing) {
    TestWindow t;
    FakeAutomation fake;
    fake.registerIn(t.automation);
    fake.documents["/in/a.psd"] = {Pixels("A")};
    fake.documents["/in/b.psd"] = {Pixels("B")};
    const QString out = t.dir.filePath("out") + "/";
    ASSERT_TRUE(QDir().mkpath(out));
    t.form->Text3->setText(out);
    t.form->Option3->setChecked(true);
    t.form->jobList().append("/in/a.psd");
    t.form->jobList().append("/in/b.psd");
    fake.onCall = [&](const QString& call) {
        if (call.startsWith("Open /in/"))
            t.form->PushButton7->click();
    };
    t.form->PushButton7->click();
    EXPECT_EQ(t.dialogs.messages(), QStringList{"Done."});
    EXPECT_EQ(fake.calls.filter("Open /in/").size(), 2);
}

TEST(WindowExportHost, StartSavingLayersExportsThroughTheDesktopClipboard) {
    TestWindow t;
    RegisterDocumentEngine(t.automation);
    const QString document = t.dir.filePath("card.psd");
    psd::WriteLayer layer = psd::fixtures::solidLayer("Face", 2, 1, 5, 4, {10, 20, 30, 255});
    psd::writeDocument(QFile::encodeName(document).toStdString(), 8, 6, {layer});
    const QString out = t.dir.filePath("out") + "/";
    ASSERT_TRUE(QDir().mkpath(out));
    t.form->Text3->setText(out);
    t.form->Option3->setChecked(true);
    t.form->jobList().append(document);

    t.form->PushButton7->click();

    EXPECT_EQ(t.dialogs.messages(), QStringList{"Done."});
    const QImage written = ReadBmp(out + "card_1_Face.bmp");
    ASSERT_EQ(written.size(), QSize(5, 4));
    EXPECT_EQ(written.pixelColor(0, 0), QColor(10, 20, 30));
    // The run lets go of the last picture it copied.
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_TRUE(t.form->Creator->picture().isNull());
}
