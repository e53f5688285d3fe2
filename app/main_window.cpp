/*
 * Builds a fixed-size window from coordinates, connects its controls to free handler functions and
 * looks after the mouse pointer. The handlers get a host object, an adapter around the window,
 * instead of the window itself. The constructor's order counts: controls first, then the job list
 * and the hosts that rely on them, then the connections that refer to the hosts. Mouse moves over
 * buttons and frames arrive through eventFilter, those over the bare window through
 * mouseMoveEvent; both change the pointer unless it marks the window as busy.
 */
#include "app/main_window.h"

#include "app/output_options.h"
#include "app/services.h"
#include "app/window_export_host.h"
#include "app/window_job_list_host.h"
#include "app/window_output_options_host.h"
#include "app/window_sample_files_host.h"
#include "export/window/export_run.h"
#include "extras/sample_files.h"
#include "joblist/add_files.h"
#include "joblist/folder_scan.h"
#include "joblist/job_list.h"
#include "joblist/list_removal.h"
#include "joblist/list_reorder.h"
#include "joblist/list_view.h"
#include "platform/common_dialog.h"
#include "platform/picture_box.h"
#include "platform/skin_framework.h"
#include "platform/text_progress_bar.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

namespace {

// Layout is given in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height) {
    // Each value is rounded by itself: 7800 twips are 520 pixels, 2300 are 153.33 and become 153.
    auto px = [](int t) { return qRound(t / 15.0); };
    return QRect(px(left), px(top), px(width), px(height));
}

// A fractional size, such as the buttons' 11.25 points, needs the floating-point setter.
QFont arialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// Hands the widget back in its own type, so that a control can be created, named, placed and
// stored in one expression.
template <class W>
W* place(W* widget, const char* name, QRect geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* button = place(new QPushButton(caption, parent), name, geometry);
    button->setFont(arialBold(11.25));
    // Without tracking, move events come only while a mouse button is held, and eventFilter would
    // miss plain hovering.
    button->setMouseTracking(true);
    // The button's own feedback is final: the frame behind it must not undo it.
    button->setAttribute(Qt::WA_NoMousePropagation);
    return button;
}

// Controls without pointer feedback keep mouse moves to themselves, so the
// frame behind them does not reset the pointer.
void keepMouseMoves(QWidget* widget) { widget->setAttribute(Qt::WA_NoMousePropagation); }

}  // namespace

Form1::Form1(Services& services, QWidget* parent) : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("Form1"));
    setFont(arialBold(9));
    // A child widget does not paint its own background unless told to; with this it is filled from
    // the palette's Window colour, set to white below.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    setFixedSize(kClientWidth, kClientHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    // Lets mouseMoveEvent see the pointer over the bare window with no button pressed.
    setMouseTracking(true);

    // The control pointers have no initial value, so nothing may touch a control before this has
    // run.
    createControls();
    setTabOrderOfControls();
    jobList_ = std::make_unique<JobList>(*ListView1);
    exportHost_ = std::make_unique<WindowExportHost>(*this);
    jobListHost_ = std::make_unique<WindowJobListHost>(*this);
    sampleFilesHost_ = std::make_unique<WindowSampleFilesHost>(*this);
    outputOptionsHost_ = std::make_unique<WindowOutputOptionsHost>(*this);
    // Comes last because it dereferences the host pointers made above.
    connectHandlers();
}

// Defined here, not in the header, since the unique_ptr members need the complete types to delete
// them and the header only declares those types.
Form1::~Form1() = default;

Dialogs& Form1::dialogs() { return services_.dialogs; }

SettingsStore& Form1::settings() { return services_.settings; }

// Each control has the window or one of its frames as parent, and Qt deletes it along with that
// parent; the public pointers own nothing.
void Form1::createControls() {
    PushButton16 =
        pushButton(this, "PushButton16", QStringLiteral("Help"), twips(120, 120, 7800, 405));

    ListView1 = place(new ListView(this), "ListView1", twips(120, 630, 7800, 1575));
    ListView1->setFont(arialBold(9));
    ListView1->setToolTip(QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
        "of window to reveal full names."));

    PushButton1 = pushButton(this, "PushButton1", QStringLiteral("Add PSD File(s)"),
                             twips(120, 2300, 3840, 405));
    PushButton6 = pushButton(this, "PushButton6", QStringLiteral("Add All PSD File(s) In Folder"),
                             twips(4080, 2300, 3840, 405));
    PushButton5 =
        pushButton(this, "PushButton5", QStringLiteral("Clear List"), twips(120, 2810, 3840, 405));
    PushButton9 = pushButton(this, "PushButton9", QStringLiteral("Load Sample/Example Files"),
                             twips(4080, 2790, 3840, 405));

    // The options are children of the frame, which makes them exclusive among themselves: checking
    // one unchecks the other.
    Frame2 = place(new QGroupBox(QStringLiteral("Save As"), this), "Frame2",
                   twips(120, 3300, 7800, 705));
    Option1 = place(new QRadioButton(QStringLiteral("PSD"), Frame2), "Option1",
                    twips(240, 300, 975, 255));
    Option2 = place(new QRadioButton(QStringLiteral("JPG"), Frame2), "Option2",
                    twips(1440, 300, 975, 255));
    Option3 = place(new QRadioButton(QStringLiteral("BMP"), Frame2), "Option3",
                    twips(2640, 300, 975, 255));

    // Positions of the children count from the frame's corner: PushButton4 at 6840 twips lies 120
    // + 6840 = 6960 twips, or 464 pixels, from the window's left edge.
    Frame1 = place(new QGroupBox(QStringLiteral("Save Results To This Folder"), this), "Frame1",
                   twips(120, 4095, 7800, 780));
    Text3 = place(new QLineEdit(Frame1), "Text3", twips(240, 300, 6495, 345));
    PushButton4 =
        pushButton(Frame1, "PushButton4", QStringLiteral("..."), twips(6840, 300, 735, 345));

    PushButton7 = pushButton(this, "PushButton7", QStringLiteral("Start Saving Layers"),
                             twips(120, 5010, 7800, 405));
    ProgressBar1 = place(new TextProgressBar(this), "ProgressBar1", twips(120, 5550, 7800, 405));
    ProgressBar1->setCaption(QStringLiteral("Progress Bar"));

    // Below the visible client area: a scratch picture, never seen.
    Creator = place(new PictureBox(this), "Creator", twips(120, 6480, 615, 495));

    CommonDialog1 = new CommonDialog(this);
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));
    SkinFramework1 = new SkinFramework(this);
    SkinFramework1->setObjectName(QStringLiteral("SkinFramework1"));

    // Frames need tracking too, so that leaving a button for the frame around it resets the
    // pointer at once.
    for (QWidget* frame : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame2)})
        frame->setMouseTracking(true);
    for (QWidget* quiet : {static_cast<QWidget*>(Option1), static_cast<QWidget*>(Option2),
                           static_cast<QWidget*>(Option3), static_cast<QWidget*>(Text3),
                           static_cast<QWidget*>(ProgressBar1)})
        keepMouseMoves(quiet);
    // eventFilter treats whatever is watched and is not one of the two frames as a button. A new
    // button needs an entry here to show the custom pointer.
    for (QObject* watched : {static_cast<QObject*>(PushButton1), static_cast<QObject*>(PushButton4),
                             static_cast<QObject*>(PushButton5), static_cast<QObject*>(PushButton6),
                             static_cast<QObject*>(PushButton7), static_cast<QObject*>(PushButton9),
                             static_cast<QObject*>(PushButton16), static_cast<QObject*>(Frame1),
                             static_cast<QObject*>(Frame2)})
        watched->installEventFilter(this);
}

void Form1::setTabOrderOfControls() {
    const QWidget* order[] = {ListView1,   PushButton16, ProgressBar1, PushButton1,
                              PushButton6, PushButton5,  PushButton9,  PushButton7,
                              Frame1,      Text3,        PushButton4,  Frame2,
                              Option3,     Option2,      Option1,      Creator};
    // Frames, the bar and the picture box keep their index but take no focus,
    // so the focus chain links the others alone.
    QWidget* previous = nullptr;
    // Every entry gets its place in the array as TabIndex, from 0 for ListView1 to 15 for Creator,
    // whether it takes the focus or not.
    for (int i = 0; i < int(std::size(order)); ++i) {
        auto* widget = const_cast<QWidget*>(order[i]);
        widget->setProperty("TabIndex", i);
        if (!(widget->focusPolicy() & Qt::TabFocus))
            continue;
        // setTabOrder links two widgets at a time. `previous` stays at the last one that takes Tab
        // focus, so a skipped entry does not break the chain: PushButton16 is followed by
        // PushButton1, across ProgressBar1.
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// The lambdas hold references to the host objects themselves, not to the unique_ptr members, so a
// host must not be replaced once this has run.
void Form1::connectHandlers() {
    JobListHost& list = *jobListHost_;
    connect(ListView1, &ListView::DblClick, this, [&list] { ListView1_DblClick(list); });
    connect(ListView1, &ListView::KeyDown, this,
            [&list](int key) { ListView1_KeyDown(list, key); });
    // The handler takes a row counted from 1. Qt counts from 0 and answers -1 for an item that is
    // not at the top level, so such an item arrives as 0.
    connect(ListView1, &ListView::ItemClick, this, [this, &list](QTreeWidgetItem* item) {
        ListView1_ItemClick(list, ListView1->indexOfTopLevelItem(item) + 1);
    });
    connect(ListView1, &ListView::MouseDown, this, [&list](int button, int shift, int x, int y) {
        ListView1_MouseDown(list, button, shift, x, y);
    });
    connect(ListView1, &ListView::MouseMove, this, [&list](int button, int shift, int x, int y) {
        ListView1_MouseMove(list, button, shift, x, y);
    });
    connect(ListView1, &ListView::MouseUp, this, [&list](int button, int shift, int x, int y) {
        ListView1_MouseUp(list, button, shift, x, y);
    });
    connect(ListView1, &ListView::OLEDragOver, this,
            [&list](QDragMoveEvent* event) { ListView1_OLEDragOver(list, event); });
    connect(ListView1, &ListView::OLEDragDrop, this,
            [&list](QDropEvent* event) { ListView1_OLEDragDrop(list, event); });
    connect(PushButton1, &QPushButton::clicked, this, [&list] { PushButton1_Click(list); });
    connect(PushButton6, &QPushButton::clicked, this, [&list] { PushButton6_Click(list); });
    connect(PushButton5, &QPushButton::clicked, this, [&list] { PushButton5_Click(list); });
    connect(PushButton9, &QPushButton::clicked, this,
            [this] { PushButton9_Click(*sampleFilesHost_); });
    connect(PushButton7, &QPushButton::clicked, this, [this] { PushButton7_Click(*exportHost_); });
    OutputOptionsHost& options = *outputOptionsHost_;
    connect(PushButton4, &QPushButton::clicked, this, [&options] { PushButton4_Click(options); });
    connect(PushButton16, &QPushButton::clicked, this, [&options] { PushButton16_Click(options); });
    // Selecting an option by code runs its handler as a click does.
    connect(Option1, &QRadioButton::toggled, this, [&options](bool on) {
        // toggled also fires for the option that is being switched off. Without the test, going
        // from one option to another would run both handlers; the same holds for the two below.
        if (on)
            Option1_Click(options);
    });
    connect(Option2, &QRadioButton::toggled, this, [&options](bool on) {
        if (on)
            Option2_Click(options);
    });
    connect(Option3, &QRadioButton::toggled, this, [&options](bool on) {
        if (on)
            Option3_Click(options);
    });
    // textChanged is raised for text set by code as well as for typing, so both run the handler.
    connect(Text3, &QLineEdit::textChanged, this, [&options] { Text3_Change(options); });
}

// isBusy reads the value stored here, so setting Hourglass also stops mouse moves from changing
// the pointer until another value is set. Child widgets without a cursor of their own show the
// window's.
void Form1::setMousePointer(Pointer pointer) {
    pointer_ = pointer;
    switch (pointer) {
    case Pointer::Default:
        unsetCursor();
        break;
    case Pointer::Hourglass:
        setCursor(Qt::WaitCursor);
        break;
    case Pointer::Custom:
        setCursor(customCursor_);
        break;
    }
}

void Form1::setMouseIcon(const QCursor& cursor) {
    customCursor_ = cursor;
    // While another pointer is shown the new picture is just kept, and setMousePointer uses it the
    // next time Custom is chosen. An hourglass is thus not replaced early.
    if (pointer_ == Pointer::Custom)
        setCursor(customCursor_);
}

void Form1::rethrowStartupFailure() {
    // The member is emptied before the throw, since nothing after rethrow_exception runs. A second
    // call finds null and returns quietly.
    if (std::exception_ptr failure = std::exchange(startupFailure_, nullptr))
        std::rethrow_exception(failure);
}

void Form1::setApplicationTitle(const QString& title) { applicationTitle_ = title; }

// The title is read at each call, so a box shown before setApplicationTitle has an empty caption.
DialogAnswer Form1::MsgBox(const QString& text, DialogButtons buttons, DialogIcon icon) {
    return dialogs().messageBox(this, text, applicationTitle_, buttons, icon);
}

void Form1::ButtonMouseMove() {
    // An hourglass stays up while the pointer moves over the controls during a long operation;
    // BackgroundMouseMove holds to the same rule.
    if (!isBusy())
        setMousePointer(Pointer::Custom);
}

void Form1::BackgroundMouseMove() {
    if (!isBusy())
        setMousePointer(Pointer::Default);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // The frames count as background, so the gaps between the controls inside them bring back
        // the default pointer.
        if (watched == Frame1 || watched == Frame2)
            BackgroundMouseMove();
        else
            ButtonMouseMove();
    }
    // The base class answers false, which lets the event go on to the watched widget. Returning
    // true would keep the move from it.
    return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    BackgroundMouseMove();
    QWidget::mouseMoveEvent(event);
}

void Form1::closeEvent(QCloseEvent* event) {
    // Closing ends the program at once, also in the middle of a long operation
    // that is yielding to the event loop. Every choice was stored when made.
    event->accept();
    // An empty endProgram cannot be called, hence the test; the window then simply closes. The one
    // main passes in exits the process, so control does not come back from it.
    if (services_.endProgram)
        services_.endProgram();
}
