/*
 * Builds a frameless window around a picture, keeps it up for a few seconds and stores the choice
 * made in its tick box. SplashShow does its checks first, then sizes the window from the picture,
 * places the frame lines and the box, shows, waits and hides. The wait has to process events: that
 * is how a click on the box reaches Check1_Click while SplashShow is still running. FrameLines
 * reads the line members of Splash at each paint, so SplashShow only has to set them.
 */
#include "extras/splash.h"

#include "platform/app_error.h"
#include "platform/error_context.h"
#include "platform/error_report.h"
#include "platform/event_loop.h"
#include "platform/file_attributes.h"
#include "platform/file_listing.h"
#include "platform/settings_store.h"
#include "platform/text_numbers.h"
#include "platform/vendor.h"

#include <QCheckBox>
#include <QDateTime>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>

namespace {

// Lengths are in twips, 15 to the pixel: the box is 25 pixels high and the strip below the picture
// 20.
constexpr int kCheckLeft = 120;
constexpr int kCheckWidth = 4215;
constexpr int kCheckHeight = 375;
constexpr int kBelowPicture = 300;
constexpr int kLineReach = 10000;
constexpr double kShowSeconds = 4;
constexpr double kShowSecondsInDevelopment = 0.4;
constexpr double kSecondsPerDay = 86400;

// The four frame lines, drawn over the picture and clipped by the window.
class FrameLines : public QWidget {
public:
    FrameLines(const Splash& splash, QWidget* parent) : QWidget(parent), splash_(splash) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(QColor(40, 40, 52), 1));
        for (const TwipsLine* line :
             {&splash_.Line1, &splash_.Line2, &splash_.Line3, &splash_.Line4})
            painter.drawLine(TwipsToPixels(line->x1), TwipsToPixels(line->y1),
                             TwipsToPixels(line->x2), TwipsToPixels(line->y2));
    }

private:
    const Splash& splash_;
};

}  // namespace

Splash::Splash(SettingsStore& settings, Dialogs& dialogs, QString appFolder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      settings_(settings),
      dialogs_(dialogs),
      appFolder_(std::move(appFolder)),
      pause_([](double seconds) { Pause(seconds); }) {
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    frame_ = new FrameLines(*this, this);
    Check1 = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    Check1->setGeometry(TwipsToPixels(kCheckLeft), 0, TwipsToPixels(kCheckWidth),
                        TwipsToPixels(kCheckHeight));
    // The window has no trap of its own; a failed write is reported as the
    // program reports every setting it cannot store.
    connect(Check1, &QCheckBox::clicked, this, [this] {
        // Qt does not support exceptions that leave a slot, so all of them end here.
        try {
            Check1_Click();
        } catch (...) {
            const ErrorInfo error = describeException(std::current_exception());
            ShowErrorReport(dialogs_, this, error.description,
                            WindowHandlerContext(u"Splash", u"Check1_Click"), 100);
        }
    });
}

// The first plain file the folder lists; hidden ones are skipped.
QString Splash::pictureFile() const {
    const QString folder = appFolder_ + QStringLiteral("/Splash/");
    for (const QString& name : ListFiles(folder, QStringLiteral("*.*"))) {
        try {
            const int attributes = GetAttr(folder + name);
            if (!(attributes & (FileAttribute::Hidden | FileAttribute::System)))
                return name;
        } catch (const AppError&) {
            // Gone since the listing: the next one will do.
        }
    }
    return {};
}

void Splash::SplashShow() {
    if (TextToDouble(settings_.read(QStringLiteral("ShowAgain"), 0)) != 0)
        return;
    const QString name = pictureFile();
    if (name.isEmpty())
        return;
    const QString path = appFolder_ + QStringLiteral("/Splash/") + name;
    // A picture that went away after the listing counts as no picture, not as an error.
    if (!PathExists(path))
        return;

    setWindowTitle(Product::kName);
    QImageReader reader(path);
    const QImage picture = reader.read();
    // Thrown before show, so an unreadable picture leaves no window on the screen.
    if (picture.isNull())
        throw AppError(ErrorNumber::InvalidPicture,
                       QStringLiteral("Invalid picture: %1 (%2)").arg(path, reader.errorString()));
    const int pictureWidth = picture.width() * kTwipsPerPixel;
    const int pictureHeight = picture.height() * kTwipsPerPixel;
    Image1->setPixmap(QPixmap::fromImage(picture));
    const int W = pictureWidth;
    // A picture of 400 by 200 pixels gives W = 6000 and H = 3300, a window of 400 by 220 pixels.
    const int H = pictureHeight + kBelowPicture;
    Image1->setGeometry(0, 0, TwipsToPixels(W), TwipsToPixels(H));
    setFixedSize(TwipsToPixels(W), TwipsToPixels(H));
    frame_->setGeometry(0, 0, TwipsToPixels(W), TwipsToPixels(H));

    Check1->move(TwipsToPixels(kCheckLeft), TwipsToPixels(H - kCheckHeight - 20));
    // The lines run past the window's edges, also around a picture larger than
    // their usual reach.
    const int reachX = std::max(kLineReach, W), reachY = std::max(kLineReach, H);
    Line1 = {0, 0, 0, reachY};
    Line2 = {0, 0, reachX, 0};
    // Ten twips inside the edge round to the last pixel: with W = 6000, 5990 / 15 is 399.33, so
    // column 399 of 400.
    Line3 = {W - 10, 0, W - 10, reachY};
    Line4 = {0, H - 10, reachX, H - 10};
    frame_->raise();
    // The box goes up last, or the frame widget, which spans the window, would be drawn over it.
    Check1->raise();

    // Uses the window's own rectangle, so the size must be fixed by now.
    if (const QScreen* screen = QWidget::screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    pause_(IsDevelopmentRun() ? kShowSecondsInDevelopment : kShowSeconds);
    hide();
}

void Splash::Check1_Click() {
    // The stored sense is the reverse of the key's name: "1" makes SplashShow return early.
    settings_.write(QStringLiteral("ShowAgain"),
                    Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

double SecondsSinceMidnight() {
    return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay() / 1000.0;
}

void Pause(double seconds) {
    // Each pass also rests a moment, so the wait does not keep a core busy.
    Pause(seconds, SecondsSinceMidnight, [] {
        DoEvents();
        QThread::msleep(5);
    });
}

void Pause(double seconds, const std::function<double()>& clock,
           const std::function<void()>& yield) {
    const double start = clock();
    for (;;) {
        const double now = clock();
        // The clock starts again at 0 at midnight: from 86399 to 1 gives 1 + 86400 - 86399 = 2
        // seconds. Elapsed time stays below a day, so the wait asked for must too.
        const double elapsed = now >= start ? now - start : now + kSecondsPerDay - start;
        // Tested before the yield, so a wait of 0 returns without running it.
        if (elapsed >= seconds)
            return;
        yield();
    }
}
