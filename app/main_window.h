#pragma once

#include "platform/dialogs.h"

#include <QCursor>
#include <QWidget>

#include <exception>
#include <memory>

class CommonDialog;
class JobList;
class ListView;
class PictureBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class SettingsStore;
class SkinFramework;
class TextProgressBar;
class WindowExportHost;
class WindowJobListHost;
class WindowOutputOptionsHost;
class WindowSampleFilesHost;
struct Services;

// The main window: the program's only window. Its controls keep their form
// names (also as object names); the handlers behind them live with the
// subsystem each belongs to and take the window as their first argument.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // The window's mouse pointer doubles as its busy flag.
    enum class Pointer { Default = 0, Hourglass = 11, Custom = 99 };

    explicit Form1(Services& services, QWidget* parent = nullptr);
    ~Form1() override;

    QPushButton* PushButton16;
    ListView* ListView1;
    QPushButton* PushButton1;
    QPushButton* PushButton6;
    QPushButton* PushButton5;
    QPushButton* PushButton9;
    QGroupBox* Frame2;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QRadioButton* Option3;
    QGroupBox* Frame1;
    QLineEdit* Text3;
    QPushButton* PushButton4;
    QPushButton* PushButton7;
    TextProgressBar* ProgressBar1;
    PictureBox* Creator;
    CommonDialog* CommonDialog1;
    SkinFramework* SkinFramework1;

    Services& services() { return services_; }
    Dialogs& dialogs();
    SettingsStore& settings();
    JobList& jobList() { return *jobList_; }
    // The window as the export run, the job list's handlers, the sample files
    // and the output options see it.
    WindowExportHost& exportHost() { return *exportHost_; }
    WindowJobListHost& jobListHost() { return *jobListHost_; }
    WindowSampleFilesHost& sampleFilesHost() { return *sampleFilesHost_; }
    WindowOutputOptionsHost& outputOptionsHost() { return *outputOptionsHost_; }

    void setMousePointer(Pointer pointer);
    Pointer mousePointer() const { return pointer_; }
    bool isBusy() const { return pointer_ == Pointer::Hourglass; }
    // The picture the custom pointer shows.
    void setMouseIcon(const QCursor& cursor);

    // Caption of every message box and input box that brings none of its own.
    const QString& applicationTitle() const { return applicationTitle_; }
    void setApplicationTitle(const QString& title);

    // While start-up fills the controls, the choice handlers they raise leave
    // a failure here for start-up to report at its own label.
    bool isStarting() const { return starting_; }
    void setStarting(bool starting) { starting_ = starting; }
    void holdStartupFailure(std::exception_ptr failure) { startupFailure_ = failure; }
    // Rethrows the failure a handler left during start-up, if any, once.
    void rethrowStartupFailure();

    // A message box captioned with the application title.
    DialogAnswer MsgBox(const QString& text, DialogButtons buttons = DialogButtons::Ok,
                        DialogIcon icon = DialogIcon::None);

    // Client size in pixels; the window is never resized.
    static constexpr int kClientWidth = 536;
    static constexpr int kClientHeight = 405;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void setTabOrderOfControls();
    void connectHandlers();
    void ButtonMouseMove();
    void BackgroundMouseMove();

    Services& services_;
    std::unique_ptr<JobList> jobList_;
    std::unique_ptr<WindowExportHost> exportHost_;
    std::unique_ptr<WindowJobListHost> jobListHost_;
    std::unique_ptr<WindowSampleFilesHost> sampleFilesHost_;
    std::unique_ptr<WindowOutputOptionsHost> outputOptionsHost_;
    Pointer pointer_ = Pointer::Default;
    QCursor customCursor_;
    QString applicationTitle_;
    bool starting_ = false;
    std::exception_ptr startupFailure_;
};
