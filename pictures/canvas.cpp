#include "pictures/canvas.h"

#include "pictures/large_buffer.h"
#include "pictures/picture_error.h"

#include <QRect>

#include <cstring>

QImage PlaceOnCanvas(const QImage& picture, QPoint at, QSize size) {
    QImage canvas = NewLargeImage(size.width(), size.height(), QImage::Format_RGBA8888);
    if (canvas.isNull())
        throw PictureError(PictureFailure::OutOfMemory,
                           QStringLiteral("Out of memory for a %1 x %2 canvas")
                               .arg(size.width())
                               .arg(size.height()));
    canvas.fill(Qt::transparent);
    const QImage pixels = picture.format() == QImage::Format_RGBA8888
                              ? picture
                              : picture.convertToFormat(QImage::Format_RGBA8888);
    const QRect onCanvas = QRect(at, pixels.size()).intersected(canvas.rect());
    const qsizetype rowBytes = qsizetype(onCanvas.width()) * 4;
    for (int y = onCanvas.top(); y <= onCanvas.bottom(); ++y)
        std::memcpy(canvas.scanLine(y) + qsizetype(onCanvas.left()) * 4,
                    pixels.constScanLine(y - at.y()) + qsizetype(onCanvas.left() - at.x()) * 4,
                    size_t(rowBytes));
    return canvas;
}
