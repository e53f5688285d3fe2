#include "pictures/picture_rows.h"

#include "pictures/large_buffer.h"
#include "pictures/picture_error.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class ImageRows final : public PictureRows {
public:
    explicit ImageRows(QImage picture) : picture_(std::move(picture)) {}

    int width() const override { return picture_.width(); }
    int height() const override { return picture_.height(); }
    int rowsLeft() const override { return picture_.height() - next_; }

    void read(int count, std::uint8_t* out, std::size_t stride) override {
        const std::size_t rowBytes = std::size_t(picture_.width()) * 4;
        if (picture_.format() == QImage::Format_RGBA8888) {
            for (int r = 0; r < count; ++r)
                std::memcpy(out + std::size_t(r) * stride, picture_.constScanLine(next_ + r),
                            rowBytes);
        } else {
            const QImage band = picture_.copy(0, next_, picture_.width(), count)
                                    .convertToFormat(QImage::Format_RGBA8888);
            if (band.isNull())
                throw PictureError(PictureFailure::OutOfMemory,
                                   QStringLiteral("Out of memory for a band of a picture"));
            for (int r = 0; r < count; ++r)
                std::memcpy(out + std::size_t(r) * stride, band.constScanLine(r), rowBytes);
        }
        next_ += count;
    }

private:
    QImage picture_;
    int next_ = 0;
};

}  // namespace

std::unique_ptr<PictureRows> RowsOf(QImage picture) {
    return std::make_unique<ImageRows>(std::move(picture));
}

bool EveryRowOpaque(PictureRows& rows) {
    const std::size_t pitch = std::size_t(rows.width()) * 4;
    std::vector<std::uint8_t> band(pitch * kBandRows);
    while (rows.rowsLeft() > 0) {
        const int count = std::min(kBandRows, rows.rowsLeft());
        rows.read(count, band.data(), pitch);
        for (std::size_t i = 3; i < pitch * std::size_t(count); i += 4)
            if (band[i] != 255)
                return false;
    }
    return true;
}

QImage ReadWhole(PictureRows& rows) {
    QImage whole = NewLargeImage(rows.width(), rows.height(), QImage::Format_RGBA8888);
    if (whole.isNull())
        throw PictureError(PictureFailure::OutOfMemory,
                           QStringLiteral("Out of memory for a %1 x %2 picture")
                               .arg(rows.width())
                               .arg(rows.height()));
    // A band at a time: whatever produces the rows holds no more than a band.
    const std::size_t pitch = std::size_t(whole.bytesPerLine());
    for (int top = 0; rows.rowsLeft() > 0;) {
        const int count = std::min(kBandRows, rows.rowsLeft());
        rows.read(count, whole.bits() + std::size_t(top) * pitch, pitch);
        top += count;
    }
    return whole;
}

QRect VisibleBounds(PictureRows& rows) {
    const std::size_t rowBytes = std::size_t(rows.width()) * 4;
    std::vector<std::uint8_t> band(rowBytes * kBandRows);
    int left = rows.width(), right = -1, top = -1, bottom = -1;
    for (int y = rows.height() - rows.rowsLeft(); rows.rowsLeft() > 0;) {
        const int count = std::min(kBandRows, rows.rowsLeft());
        rows.read(count, band.data(), rowBytes);
        for (int r = 0; r < count; ++r, ++y) {
            const std::uint8_t* row = band.data() + std::size_t(r) * rowBytes;
            int first = 0;
            while (first < rows.width() && row[std::size_t(first) * 4 + 3] == 0)
                ++first;
            if (first == rows.width())
                continue;
            int last = rows.width() - 1;
            while (row[std::size_t(last) * 4 + 3] == 0)
                --last;
            left = std::min(left, first);
            right = std::max(right, last);
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}
