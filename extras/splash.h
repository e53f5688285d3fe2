#pragma once

#include "platform/shell_utils.h"

#include <QString>
#include <QWidget>

#include <functional>

class Dialogs;
class QCheckBox;
class QLabel;
class SettingsStore;

// A straight line of the window, end points in twips from the top-left corner.
struct TwipsLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const TwipsLine&) const = default;
};

// Twips (1/1440 inch) at the 96 pixels per inch of the window system's logical pixels.
inline constexpr int kTwipsPerPixel = 15;
inline int TwipsToPixels(int twips) { return qRound(double(twips) / kTwipsPerPixel); }

// The splash window: the first picture of the "Splash" folder beside the
// program, shown for a few seconds with a box that switches it off for later
// starts ("ShowAgain").
class Splash : public QWidget {
    Q_OBJECT
public:
    // appFolder: the folder holding the program, without a trailing separator.
    Splash(SettingsStore& settings, Dialogs& dialogs, QString appFolder = ApplicationFolder(),
           QWidget* parent = nullptr);

    // Shows the window around the picture, waits and hides it again; returns at
    // once when "ShowAgain" is not 0 or there is no picture. Throws AppError for
    // a "ShowAgain" that is not a number (13) or a picture that cannot be
    // loaded (481).
    void SplashShow();

    // Stores the box's state as "ShowAgain": "1" ticked, "0" not. Throws
    // AppError 75 when the setting cannot be written.
    void Check1_Click();

    // How SplashShow waits while the window shows: Pause, unless replaced.
    void setPause(std::function<void(double seconds)> pause) { pause_ = std::move(pause); }

    QLabel* Image1;
    QCheckBox* Check1;
    TwipsLine Line1, Line2, Line3, Line4;

private:
    QString pictureFile() const;

    SettingsStore& settings_;
    Dialogs& dialogs_;
    QString appFolder_;
    QWidget* frame_;
    std::function<void(double)> pause_;
};

// The clock's seconds since midnight (UTC, fractions included).
double SecondsSinceMidnight();

// Waits that many seconds while letting window events run, also across midnight.
void Pause(double seconds);
// The same with its clock and its yield given: clock gives seconds since
// midnight, yield runs once per pass.
void Pause(double seconds, const std::function<double()>& clock,
           const std::function<void()>& yield);
