// The splash window: shown or not by "ShowAgain", its layout around a picture
// of known size, the box that stores the choice, the picture it picks, and the
// pause, also across midnight.
#include "extras/splash.h"
#include "platform/settings_store.h"
#include "platform/vendor.h"
#include "tests/support/app_errors.h"
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// A program folder of its own with a "Splash" folder, its own settings and
// scripted boxes; the pause records what the window shows meanwhile.
class SplashTest : public ::testing::Test {
protected:
    // The store has to exist before makeSplash(), which hands it to the window. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("app/Splash")));
        settings_ = std::make_unique<SettingsStore>(dir_.filePath(QStringLiteral("settings.ini")));
        makeSplash();
    }

    // Replaces the window by a new one and installs a pause that returns at once, so no test
    // waits. A test that wants a window with no earlier layout calls it again.
    void makeSplash() {
        splash_ = std::make_unique<Splash>(*settings_, dialogs_, appFolder());
        splash_->setPause([this](double seconds) {
            pauses_.push_back(seconds);
            // State is taken during the pause because SplashShow() has hidden the window again by
            // the time it returns.
            visibleWhilePaused_ = splash_->isVisible();
            windowSize_ = splash_->size();
            if (whilePaused_)
                whilePaused_();
        });
    }

    QString appFolder() const { return dir_.filePath(QStringLiteral("app")); }
    QString splashFolder() const { return appFolder() + QStringLiteral("/Splash"); }

    // The format is PNG whatever the name says. The fill is needed because a new QImage holds
    // undefined pixels.
    void writePicture(const QString& name, int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor(30, 90, 160));
        ASSERT_TRUE(picture.save(splashFolder() + QLatin1Char('/') + name, "PNG"));
    }

    QTemporaryDir dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<SettingsStore> settings_;
    // Declared after the settings and the dialogs it works with, so it is destroyed before them.
    std::unique_ptr<Splash> splash_;
    std::vector<double> pauses_;
    bool visibleWhilePaused_ = false;
    QSize windowSize_;
    // What a user would do while the window is up; left empty, nothing happens during the pause.
    std::function<void()> whilePaused_;
};

TEST_F(SplashTest, ShownOnlyWhileShowAgainIsZero) {
    writePicture(QStringLiteral("picture.png"), 40, 30);
    struct Case {
        std::optional<QString> showAgain;
        bool shown;
    };
    // The absent case has to stay first: the loop only writes the setting and never removes it.
    // Spaces and a decimal point still make a zero, and 0.5 is not rounded down to one.
    const Case cases[] = {
        {std::nullopt, true},
        {QStringLiteral("0"), true},
        {QStringLiteral(" 0.0 "), true},
        {QStringLiteral("1"), false},
        {QStringLiteral("-2"), false},
        {QStringLiteral("0.5"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showAgain.value_or(QStringLiteral("absent")).toStdString());
        if (c.showAgain)
            settings_->write(QStringLiteral("ShowAgain"), *c.showAgain);
        pauses_.clear();
        visibleWhilePaused_ = false;
        splash_->SplashShow();
        if (c.shown) {
            ASSERT_EQ(pauses_.size(), 1u);
            EXPECT_DOUBLE_EQ(pauses_[0], IsDevelopmentRun() ? 0.4 : 4.0);
            EXPECT_TRUE(visibleWhilePaused_);
            EXPECT_EQ(splash_->windowTitle(), Product::kName);
        } else {
            EXPECT_TRUE(pauses_.empty());
        }
        EXPECT_FALSE(splash_->isVisible());
    }
}

TEST_F(SplashTest, ShowAgainThatIsNotANumberReachesTheCaller) {
    writePicture(QStringLiteral("picture.png"), 40, 30);
    settings_->write(QStringLiteral("ShowAgain"), QStringLiteral("yes"));
    EXPECT_EQ(ErrorOf([&] { splash_->SplashShow(); }).number, 13);
    // The error comes before the pause, so the window has not been held on screen.
    EXPECT_TRUE(pauses_.empty());
}

// W and H in twips: the picture's width, and its height plus 300. The box sits
// 120 from the left with its bottom 20 above the window's; the lines frame it.
TEST_F(SplashTest, LayoutAroundAPictureOfKnownSize) {
    struct Case {
        int width, height;  // pixels
    };
    const Case cases[] = {{200, 100}, {37, 23}, {800, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Leaves the new picture as the only one in the folder, so the size seen must be its own.
        QDir(splashFolder()).removeRecursively();
        QDir().mkpath(splashFolder());
        writePicture(QStringLiteral("picture.png"), c.width, c.height);
        makeSplash();
        splash_->SplashShow();
        ASSERT_EQ(pauses_.size(), 1u);
        pauses_.clear();

        // A pixel is 15 twips here. For 200x100 that gives W = 3000 and H = 1500 + 300 = 1800, a
        // window of 200x120 pixels.
        const int W = c.width * 15, H = c.height * 15 + 300;
        EXPECT_EQ(windowSize_, QSize(c.width, TwipsToPixels(H)));
        EXPECT_EQ(splash_->Image1->geometry(), QRect(0, 0, c.width, c.height + 20));
        EXPECT_EQ(splash_->Image1->pixmap().size(), QSize(c.width, c.height));
        EXPECT_EQ(splash_->Check1->geometry(),
                  QRect(TwipsToPixels(120), TwipsToPixels(H - 375 - 20), TwipsToPixels(4215),
                        TwipsToPixels(375)));
        // 20 twips above the bottom of Image1 is one pixel here.
        EXPECT_EQ(splash_->Image1->geometry().bottom() - splash_->Check1->geometry().bottom(), 1);
        EXPECT_EQ(splash_->Check1->text(), "Hide this at next startup");
        EXPECT_TRUE(splash_->Check1->font().bold());
        EXPECT_EQ(splash_->Check1->font().pointSize(), 9);

        // The lines run to at least 10000 twips, past the edge of a small window. Only the 800x700
        // picture, with W = 12000 and H = 10800, makes them longer.
        const int reachX = std::max(10000, W), reachY = std::max(10000, H);
        EXPECT_EQ(splash_->Line1, (TwipsLine{0, 0, 0, reachY}));
        EXPECT_EQ(splash_->Line2, (TwipsLine{0, 0, reachX, 0}));
        EXPECT_EQ(splash_->Line3, (TwipsLine{W - 10, 0, W - 10, reachY}));
        EXPECT_EQ(splash_->Line4, (TwipsLine{0, H - 10, reachX, H - 10}));
    }
}

TEST_F(SplashTest, TickingTheBoxStoresTheChoice) {
    writePicture(QStringLiteral("picture.png"), 40, 30);
    whilePaused_ = [this] { splash_->Check1->click(); };
    splash_->SplashShow();
    EXPECT_EQ(settings_->read(QStringLiteral("ShowAgain")), "1");
    // Left in place, it would click the box again in the last show below and change the stored
    // choice.
    whilePaused_ = nullptr;
    pauses_.clear();
    splash_->SplashShow();
    EXPECT_TRUE(pauses_.empty()) << "shown though the box was ticked";

    // The window is hidden at this point, yet unticking the box still runs its handler and stores
    // 0.
    splash_->Check1->click();
    EXPECT_EQ(settings_->read(QStringLiteral("ShowAgain")), "0");
    splash_->SplashShow();
    EXPECT_EQ(pauses_.size(), 1u);
    EXPECT_TRUE(dialogs_.shown.empty());
}

// A setting that cannot be stored is reported in the error box; the window
// goes on showing.
TEST_F(SplashTest, AFailedWriteIsReported) {
    writePicture(QStringLiteral("picture.png"), 40, 30);
    // A plain file stands where the settings file would need a folder, so the write fails whatever
    // rights the user running the test has.
    QFile blocker(dir_.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore unwritable(dir_.filePath(QStringLiteral("blocker/settings.ini")));
    Splash splash(unwritable, dialogs_, appFolder());
    bool stillVisible = false;
    splash.setPause([&](double) {
        splash.Check1->click();
        // Read after the click has returned, that is, after the error box was dealt with.
        stillVisible = splash.isVisible();
    });
    splash.SplashShow();
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_TRUE(dialogs_.shown[0].text.contains("Cannot write the setting ShowAgain"))
        << dialogs_.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs_.shown[0].text.contains("in Brintmoor2021/08/31.Splash.Check1_Click"));
    EXPECT_TRUE(dialogs_.shown[0].text.contains("line 100"));
    EXPECT_EQ(dialogs_.shown[0].caption, "Application Error");
    EXPECT_TRUE(stillVisible);
}

// The first plain file of the folder's listing, the same at every start;
// hidden files and folders do not count.
TEST_F(SplashTest, TheFirstFileOfTheFolderIsShown) {
    QDir().mkpath(splashFolder() + QStringLiteral("/a-folder.png"));
    writePicture(QStringLiteral(".hidden.png"), 11, 11);
    // Each picture has its own width, so the width of the window tells which file was chosen; 11
    // would mean the hidden one.
    const int widths[] = {21, 32, 43, 54};
    for (const int width : widths)
        writePicture(QStringLiteral("picture-%1.png").arg(width), width, 10);
    QString first;
    for (const QString& name :
         QDir(splashFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        if (!name.startsWith(QLatin1Char('.'))) {
            first = name;
            break;
        }
    }
    // Takes the width out of the name: "picture-32.png" gives "32.png" after the dash and then 32
    // before the dot.
    const int expectedWidth =
        first.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt();
    for (int start = 0; start < 2; ++start) {
        splash_->SplashShow();
        EXPECT_EQ(windowSize_.width(), expectedWidth) << first.toStdString();
    }
}

TEST_F(SplashTest, NothingToShow) {
    // No pictures but a hidden one, then no folder at all: nothing is shown or reported.
    writePicture(QStringLiteral(".hidden.png"), 11, 11);
    splash_->SplashShow();
    // The window stays the same, so the folder must be looked up at each show and its absence
    // taken as no pictures.
    ASSERT_TRUE(QDir(splashFolder()).removeRecursively());
    splash_->SplashShow();
    EXPECT_TRUE(pauses_.empty());
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(SplashTest, APictureThatCannotBeLoadedReachesTheCaller) {
    QFile file(splashFolder() + QStringLiteral("/broken.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // The name promises a picture and the content is text, so the failure comes from loading it
    // and not from the listing.
    const CaughtError error = ErrorOf([&] { splash_->SplashShow(); });
    EXPECT_EQ(error.number, 481);
    EXPECT_TRUE(error.description.contains("broken.png")) << error.description.toStdString();
    EXPECT_TRUE(pauses_.empty());
}

// The picture shipped beside the program.
TEST_F(SplashTest, TheShippedPicture) {
    Splash splash(*settings_, dialogs_, QStringLiteral(TESSAPLY_APP_DIR));
    QSize size;
    splash.setPause([&](double) { size = splash.size(); });
    splash.SplashShow();
    // The picture takes 480x270 pixels; the 20 below it are the 300 twips added for the box.
    EXPECT_EQ(size, QSize(480, 270 + 20));
}

TEST(SplashPause, LastsTheFullTimeAlsoAcrossMidnight) {
    struct Case {
        const char* what;
        double start;
    };
    const Case cases[] = {{"within a day", 1000.0}, {"across midnight", 86399.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock gives seconds since midnight, so it falls back to 0 at 86400. An end time of
        // 86399.5 + 2 = 86401.5 would never be reached by a plain comparison.
        double now = c.start;
        int yields = 0;
        Pause(
            2.0, [&] { return now; },
            [&] {
                // Without this limit a pause that misses its end would hang the test run instead
                // of failing.
                if (++yields > 100)
                    throw std::runtime_error("the pause never ends");
                now += 0.25;
                if (now >= 86400)
                    now -= 86400;
            });
        // Each yield moves the clock by 0.25, so 2 seconds take 8 yields, with or without midnight
        // between. Quarters are exact in binary, so no rounding can add a ninth.
        EXPECT_EQ(yields, 8);
    }
    int yields = 0;
    Pause(
        0, [] { return 5.0; }, [&] { ++yields; });
    EXPECT_EQ(yields, 0);
}

}  // namespace
