#include "app/startup.h"

#include "app/main_window.h"
#include "app/services.h"
#include "app/window_export_host.h"
#include "app/window_sample_files_host.h"
#include "export/window/is_installed.h"
#include "extras/sample_files.h"
#include "joblist/list_view.h"
#include "platform/app_error.h"
#include "platform/error_context.h"
#include "platform/settings_store.h"
#include "platform/shell_utils.h"
#include "platform/skin_framework.h"
#include "platform/text_numbers.h"
#include "platform/trapped_handler.h"
#include "platform/vendor.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTime>
#include <QUrl>

#include <random>

namespace {

// A cursor file keeps its hotspot where an icon's directory entry keeps
// planes and bit count; the image reader does not report it.
QPoint CursorHotspot(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(14);
    auto u16 = [&](int at) { return int(uchar(head[at])) | int(uchar(head[at + 1])) << 8; };
    if (head.size() < 14 || u16(2) != 2)
        return {};
    return QPoint(u16(10), u16(12));
}

void LoadPointerImage(Form1& form, const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw AppError(ErrorNumber::InvalidPicture,
                       QStringLiteral("Invalid picture: %1 (%2)").arg(path, reader.errorString()));
    const QPoint hotspot = CursorHotspot(path);
    form.setMouseIcon(QCursor(QPixmap::fromImage(image), hotspot.x(), hotspot.y()));
}

// Reads "Option" as the number it holds; throws for text that is not one.
int StoredOption(Form1& form) {
    return TextToInt16(form.settings().read(QStringLiteral("Option"), 1));
}

// Selecting an option stores it through its click handler.
void SelectOption(Form1& form, QRadioButton& option) {
    option.setChecked(true);
    form.rethrowStartupFailure();
}

}  // namespace

void Form_Load(Form1& form) {
    TrappedHandler handler(form.dialogs(), &form, FormHandlerContext(u"Form_Load"));
    // Filling the folder box and the options stores them through their own
    // handlers; a failed write is reported once, here, at the step's label.
    form.setStarting(true);
    const auto started = qScopeGuard([&form] { form.setStarting(false); });
    const QString pointerFile = form.services().appFolder + QStringLiteral("/HAND-M.CUR");

    handler.step(100, [&] { ApplySkin(form); });
    if (handler.test(104, [&] { return PathExists(pointerFile); }))
        handler.step(106, [&] { LoadPointerImage(form, pointerFile); });
    handler.step(108, [&] { VisitHomePageByChance(form); });
    // The sample list is recorded once; an empty one is tried again at each start.
    auto snapshotIsEmpty = [&] {
        return form.settings().read(QStringLiteral("Snapshot")).isEmpty();
    };
    if (handler.test(108, snapshotIsEmpty))
        handler.step(108, [&] { BuildSampleList(form.sampleFilesHost()); });
    handler.step(124, [&] {
        if (snapshotIsEmpty())
            BuildSampleList(form.sampleFilesHost());
    });

    handler.step(126, [&] { form.setWindowTitle(Product::kName); });
    handler.step(126, [&] {
        form.setWindowIcon(QIcon(form.services().appFolder + QStringLiteral("/tessaply.png")));
    });
    handler.step(126, [&] { SetApplicationTitle(form); });
    handler.step(128, [&] {
        form.ListView1->setColumnCount(1);
        form.ListView1->setHeaderLabels({QStringLiteral("Photoshop File(s)")});
    });
    handler.step(130, [&] { form.ListView1->setColumnWidth(0, qRound(7000 / 15.0)); });
    handler.step(132, [&] {
        const QString fallback = DefaultOutputFolder();
        form.Text3->setText(form.settings().read(QStringLiteral("Folder"), fallback));
        form.rethrowStartupFailure();
    });

    // Each test that fails counts as holding, so an unreadable "Option" selects PSD.
    if (handler.test(134, [&] { return StoredOption(form) == 1; })) {
        handler.step(136, [&] { SelectOption(form, *form.Option1); });
    } else if (handler.test(138, [&] { return StoredOption(form) == 2; })) {
        handler.step(140, [&] { SelectOption(form, *form.Option2); });
    } else if (handler.test(142, [&] { return StoredOption(form) == 3; })) {
        handler.step(144, [&] { SelectOption(form, *form.Option3); });
    }
    handler.step(146, [&] { CheckPhotoshopInstalled(form.exportHost()); });
}

void ApplySkin(Form1& form) {
    const QString skinFile = form.services().appFolder + QStringLiteral("/x/o.cjs");
    const QFileInfo info(skinFile);
    if (!info.exists() || !info.isFile() || info.isHidden())
        return;

    const QColor buttonFace = form.palette().color(QPalette::Button);
    auto paint = [&](QWidget* widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, buttonFace);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    };
    paint(&form);
    for (QWidget* child : form.findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) ||
            qobject_cast<QGroupBox*>(child) || qobject_cast<QLabel*>(child))
            paint(child);
    }

    SkinFramework& skin = *form.SkinFramework1;
    skin.LoadSkin(skinFile, QString());
    skin.setApplyOptions(skin.ApplyOptions() | 1);
    skin.ApplyWindow(&form);
}

QString ApplicationTitleFor(const QString& fullName) {
    QString title = fullName;
    do {
        const qsizetype lastSpace = title.lastIndexOf(QLatin1Char(' '));
        if (lastSpace < 0)
            break;  // a single word stays whole
        title.truncate(lastSpace);
    } while (title.size() > 40);
    return title;
}

void SetApplicationTitle(Form1& form) {
    // Only the boxes take it: as the application's display name the platform
    // would append it to every window title.
    form.setApplicationTitle(ApplicationTitleFor(Product::kFullName));
}

double RandomFraction(unsigned seed) {
    std::mt19937 random(seed);
    return std::generate_canonical<double, 32>(random);
}

void VisitHomePageByChance(Form1& form) {
    const Services& services = form.services();
    const auto secondsSinceMidnight =
        static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000);
    const double fraction = services.randomFraction ? services.randomFraction(secondsSinceMidnight)
                                                    : RandomFraction(secondsSinceMidnight);
    const int draw = static_cast<int>(fraction * 100) + 1;
    // Nothing waits for the desktop, and its answer is not looked at.
    if (draw == 7 && services.openUrl)
        services.openUrl(QUrl(Vendor::kHomePage));
}
