#include "export/headless_export_host.h"

#include "export/photoshop_automation.h"
#include "platform/app_error.h"
#include "platform/large_buffer.h"

#include "platform/vendor.h"
#include <cstring>

HeadlessExportHost::HeadlessExportHost(Dialogs& dialogs, automation::Factory& factory,
                                       QString outputFolder, OutputFormat format,
                                       WalkObserver* observer)
    : dialogs_(dialogs),
      factory_(factory),
      outputFolder_(std::move(outputFolder)),
      format_(format),
      observer_(observer) {}

QString HeadlessExportHost::applicationTitle() const { return Product::kName; }

QString HeadlessExportHost::jobPath(int i) const {
    throw AppError(ErrorNumber::SubscriptOutOfRange,
                   QStringLiteral("Index out of bounds: entry %1 of 0").arg(i));
}

QImage HeadlessExportHost::outputPicture(QImage copied, automation::Layer& layer) {
    if (canvas_.isEmpty())
        return copied;
    const automation::LayerFacts facts = layer.facts();
    QImage canvas = NewLargeImage(canvas_.width(), canvas_.height(), QImage::Format_RGBA8888);
    if (canvas.isNull())
        throw AppError(ErrorNumber::OutOfMemory,
                       QStringLiteral("Out of memory for a %1 x %2 canvas")
                           .arg(canvas_.width())
                           .arg(canvas_.height()));
    canvas.fill(Qt::transparent);
    const QImage pixels = copied.format() == QImage::Format_RGBA8888
                              ? copied
                              : copied.convertToFormat(QImage::Format_RGBA8888);
    copied = QImage();
    // The part of the layer that lies on the canvas, row by row.
    const QRect onCanvas =
        QRect(facts.left, facts.top, pixels.width(), pixels.height()).intersected(canvas.rect());
    const qsizetype rowBytes = qsizetype(onCanvas.width()) * 4;
    for (int y = onCanvas.top(); y <= onCanvas.bottom(); ++y)
        std::memcpy(
            canvas.scanLine(y) + qsizetype(onCanvas.left()) * 4,
            pixels.constScanLine(y - facts.top) + qsizetype(onCanvas.left() - facts.left) * 4,
            size_t(rowBytes));
    return canvas;
}
