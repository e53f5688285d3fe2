#include "app/startup.h"
#include "app/main_window.h"
#include "extras/sample_files.h"
#include "joblist/list_view.h"
#include "platform/settings_store.h"
#include "platform/skin_framework.h"
#include "platform/vendor.h"
#include "tests/support/desktop_override.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString kNotInstalled = QStringLiteral(
    "Photoshop is not installed on this computer. You need to have it installed to use this "
    "software without error. Unfortunately due to changes made by Adobe, this software does not "
    "work with Photoshop CC");

class QuittingApp final : public automation::Application {
public:
    std::shared_ptr<automation::Document> Open(const QString&) override { return nullptr; }
    void quit() override { ++quits; }
    int quits = 0;
};

QStringList recordedSamples(SettingsStore& settings) {
    const QString joined = UnscrambledSampleList(settings.read("Snapshot"));
    QStringList paths = joined.isEmpty() ? QStringList() : joined.split('|');
    std::sort(paths.begin(), paths.end());
    return paths;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

}  // namespace

TEST(Startup, DressesTheWindowAndRestoresDefaultsOnFirstStart) {
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    const QString desktop = scratch.filePath("home/Desktop");
    ASSERT_TRUE(QDir().mkpath(home));
    const struct {
        const char* name;
        bool desktopExists;
        QString folder;
    } cases[] = {
        {"with a desktop folder", true, desktop + "/"},
        {"without one", false, home + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.desktopExists)
            ASSERT_TRUE(QDir().mkpath(desktop));
        else
            QDir(desktop).removeRecursively();
        DesktopOverride override(desktop, home);
        TestWindow t(QStringLiteral(TESSAPLY_APP_DIR));
        Form1& form = *t.form;
        Form_Load(form);

        EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaply"));
        EXPECT_EQ(form.applicationTitle(), QStringLiteral("Tessaply by Velmora"));
        // As the application's display name it would be appended to every window title.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        EXPECT_EQ(form.ListView1->headerItem()->text(0), QStringLiteral("Photoshop File(s)"));
        EXPECT_EQ(form.ListView1->columnCount(), 1);
        EXPECT_EQ(form.ListView1->columnWidth(0), 467);

        EXPECT_EQ(form.Text3->text(), c.folder);
        EXPECT_EQ(t.settings->read("Folder"), c.folder);
        EXPECT_TRUE(form.Option1->isChecked());
        EXPECT_EQ(t.settings->read("Option"), QStringLiteral("1"));

        // The samples shipped beside the program are recorded.
        QStringList shipped;
        for (const char* name : {"Badge.psd", "Character.psd", "Icon Sheet.psd", "Poster.psd"})
            shipped << QStringLiteral(TESSAPLY_APP_DIR "/Samples/") + name;
        EXPECT_EQ(recordedSamples(*t.settings), shipped);

        // The engine factory is empty here, so the availability check speaks.
        ASSERT_EQ(t.dialogs.messages(), QStringList{kNotInstalled});
        EXPECT_EQ(t.dialogs.shown[0].caption, form.applicationTitle());
    }
}

TEST(Startup, LoadsTheHandPointerFromBesideTheProgram) {
    TestWindow t(QStringLiteral(TESSAPLY_APP_DIR));
    Form_Load(*t.form);
    t.form->setMousePointer(Form1::Pointer::Custom);
    const QCursor cursor = t.form->cursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(cursor.hotSpot(), QPoint(9, 0));
}

TEST(Startup, ABrokenPointerFileIsReportedAtLine106AndStartUpGoesOn) {
    TestWindow t;
    QFile broken(t.dir.filePath("HAND-M.CUR"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a cursor");
    broken.close();
    Form_Load(*t.form);
    const QStringList boxes = t.dialogs.messages();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].contains("in Brintmoor2021/08/31.Form1.Form_Load at line 106\r\r"));
    EXPECT_EQ(boxes[1], kNotInstalled);
    EXPECT_EQ(t.form->windowTitle(), QStringLiteral("Tessaply"));
}

TEST(Startup, StoredOptionSelectsTheFormat) {
    struct Case {
        const char* stored;
        int selected;             // 0: none
        const char* description;  // of the box at line 134; null: no box
    };
    const Case cases[] = {
        {"1", 1, nullptr},
        {"2", 2, nullptr},
        {"3", 3, nullptr},
        {"0", 0, nullptr},
        {"4", 0, nullptr},
        {"abc", 1, "Type mismatch"},
        {"x", 1, "Type mismatch"},
        {"nan", 1, "Type mismatch"},
        {"inf", 1, "Type mismatch"},
        {"-Infinity", 1, "Type mismatch"},
        {"+INF", 1, "Type mismatch"},
        {"99999", 1, "Overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TestWindow t;
        t.settings->write("Option", QString::fromLatin1(c.stored));
        Form_Load(*t.form);
        const QRadioButton* options[] = {t.form->Option1, t.form->Option2, t.form->Option3};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(options[i]->isChecked(), c.selected == i + 1) << "Option" << i + 1;
        const QStringList at134 = t.dialogs.messages().filter("at line 134");
        ASSERT_EQ(at134.size(), c.description ? 1 : 0);
        if (c.description) {
            EXPECT_TRUE(at134[0].startsWith(QString::fromLatin1(c.description)))
                << at134[0].toStdString();
        }
    }
}

TEST(Startup, StoredFolderIsShownEvenWhenEmpty) {
    TestWindow t;
    t.settings->write("Folder", QString());
    Form_Load(*t.form);
    EXPECT_EQ(t.form->Text3->text(), QString());
    EXPECT_EQ(t.settings->read("Folder", QStringLiteral("unset")), QString());
}

TEST(Startup, AnAvailableEngineIsCreatedAndQuitWithoutAMessage) {
    TestWindow t;
    auto app = std::make_shared<QuittingApp>();
    t.automation.registerClass(automation::kPhotoshopProgId,
                               [app](PictureClipboard&) { return app; });
    Form_Load(*t.form);
    EXPECT_EQ(app->quits, 1);
    EXPECT_TRUE(t.dialogs.messages().isEmpty());
}

TEST(Startup, ApplicationTitleDropsWordsUntilShortEnough) {
    EXPECT_EQ(ApplicationTitleFor("Tessaply by Velmora Studio"),
              QStringLiteral("Tessaply by Velmora"));
    EXPECT_EQ(ApplicationTitleFor("Short Name"), QStringLiteral("Short"));
    EXPECT_EQ(ApplicationTitleFor("A very long product name that goes on and on past forty"),
              QStringLiteral("A very long product name that goes on"));
    EXPECT_EQ(ApplicationTitleFor("Single"), QStringLiteral("Single"));
}

TEST(Startup, RecordsTheSampleListUnlessOneIsRecorded) {
    const struct {
        const char* what;
        const char* stored;  // null: never written
        bool samplesFolder;
        QStringList recorded;  // names in Samples/ after the start
    } cases[] = {
        {"first start", nullptr, true, {"a.psd"}},
        {"none found last time", "", true, {"a.psd"}},
        {"no Samples folder", nullptr, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow t;
        if (c.samplesFolder) {
            ASSERT_TRUE(QDir(t.dir.path()).mkdir("Samples"));
            writeFile(t.dir.filePath("Samples/a.psd"), "");
        }
        if (c.stored)
            t.settings->write("Snapshot", c.stored);
        Form_Load(*t.form);
        QStringList expected;
        for (const QString& name : c.recorded)
            expected << t.dir.filePath("Samples/" + name);
        EXPECT_EQ(recordedSamples(*t.settings), expected);
        EXPECT_EQ(t.settings->read("Snapshot", "absent").isEmpty(), expected.isEmpty());
    }

    // A later start leaves a recorded list alone, also when Samples has changed.
    TestWindow t;
    ASSERT_TRUE(QDir(t.dir.path()).mkdir("Samples"));
    writeFile(t.dir.filePath("Samples/new.psd"), "");
    const QString recorded = ScrambledSampleList("/elsewhere/Samples/old.psd");
    t.settings->write("Snapshot", recorded);
    Form_Load(*t.form);
    EXPECT_EQ(t.settings->read("Snapshot"), recorded);
}

TEST(Startup, TheSkinFileBesideTheProgramDressesTheWindow) {
    const QByteArray sheet = "QPushButton { color: rgb(16, 32, 48); }";
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "with x/o.cjs" : "without it");
        TestWindow t;
        if (present) {
            ASSERT_TRUE(QDir(t.dir.path()).mkdir("x"));
            writeFile(t.dir.filePath("x/o.cjs"), sheet);
        }
        Form1& form = *t.form;
        Form_Load(form);

        const QColor face = QApplication::palette().color(QPalette::Button);
        const QColor background = present ? face : QColor(Qt::white);
        EXPECT_EQ(form.palette().color(QPalette::Window), background);
        for (QWidget* painted : std::initializer_list<QWidget*>{form.Frame1, form.Frame2,
                                                                form.Option1, form.Option3}) {
            SCOPED_TRACE(painted->objectName().toStdString());
            EXPECT_EQ(painted->palette().color(QPalette::Window), background);
        }
        // Controls of other kinds keep their colours.
        EXPECT_EQ(form.Text3->palette().color(QPalette::Base),
                  QApplication::palette().color(QPalette::Base));
        EXPECT_EQ(form.styleSheet(), present ? QString::fromUtf8(sheet) : QString());
        EXPECT_EQ(form.SkinFramework1->ApplyOptions(), present ? 1 : 0);
        EXPECT_EQ(form.SkinFramework1->styleSheet().isEmpty(), !present);
        EXPECT_EQ(t.dialogs.messages(), QStringList{kNotInstalled});
    }
}

TEST(Startup, VisitsTheHomePageWhenTheDrawIsSeven) {
    const struct {
        double fraction;
        bool visits;
    } cases[] = {
        {0.0, false}, {0.05, false}, {0.06, true}, {0.0699, true}, {0.07, false}, {0.9999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        for (bool desktopOpens : {true, false}) {
            TestWindow t;
            t.randomFraction = c.fraction;
            t.openUrlSucceeds = desktopOpens;
            Form_Load(*t.form);
            EXPECT_EQ(t.openedUrls,
                      c.visits ? std::vector<QUrl>{QUrl(Vendor::kHomePage)} : std::vector<QUrl>{});
            // Nothing is said either way.
            EXPECT_EQ(t.dialogs.messages(), QStringList{kNotInstalled});
        }
    }
}
