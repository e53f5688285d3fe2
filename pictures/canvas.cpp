/*
 * Places a picture on a canvas of another size and serves the result band by band, cropping what
 * sticks out and leaving zero, that is transparent, pixels around it. Each read clears the band,
 * works out which picture rows and columns fall on it, and copies those over. Two cursors, next_
 * on the canvas and pictureNext_ in the picture, only move forward, so bands come in order from
 * the top.
 */
#include "pictures/canvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class PlacedRows final : public PictureRows {
public:
    PlacedRows(std::unique_ptr<PictureRows> picture, QPoint at, QSize canvas)
        : picture_(std::move(picture)), at_(at), canvas_(canvas) {}

    int width() const override { return canvas_.width(); }
    int height() const override { return canvas_.height(); }
    int rowsLeft() const override { return canvas_.height() - next_; }

    void read(int count, std::uint8_t* out, std::size_t stride) override {
        const std::size_t canvasBytes = std::size_t(canvas_.width()) * 4;
        for (int r = 0; r < count; ++r)
            std::memset(out + std::size_t(r) * stride, 0, canvasBytes);
        // The picture's rows on these canvas rows, and its columns on the canvas.
        const int first = std::max(next_ - at_.y(), 0);
        // For a 4 x 6 picture at (-1, -2), a first read of 4 rows on a 10 x 10 canvas takes
        // picture rows 2 to 5 and fills canvas columns 0 to 2, starting from the picture's column
        // 1.
        const int last = std::min(next_ + count - at_.y(), picture_->height());
        const int left = std::max(at_.x(), 0);
        const int right = std::min(at_.x() + picture_->width(), canvas_.width());
        // Moves before the early return, so bands the picture misses still count; the copy below
        // subtracts count again.
        next_ += count;
        if (first >= last)
            return;
        skipTo(first);
        const std::size_t pictureBytes = std::size_t(picture_->width()) * 4;
        band_.resize(pictureBytes * std::size_t(last - first));
        picture_->read(last - first, band_.data(), pictureBytes);
        pictureNext_ = last;
        // A picture wholly beside the canvas has nothing to copy, but its rows were read, so
        // pictureNext_ stays true.
        if (left >= right)
            return;
        for (int y = first; y < last; ++y)
            std::memcpy(
                out + std::size_t(y + at_.y() - (next_ - count)) * stride + std::size_t(left) * 4,
                band_.data() + std::size_t(y - first) * pictureBytes +
                    std::size_t(left - at_.x()) * 4,
                std::size_t(right - left) * 4);
    }

private:
    // Reads past the picture's rows above the canvas.
    void skipTo(int row) {
        const std::size_t pictureBytes = std::size_t(picture_->width()) * 4;
        // Later bands go on where the last one ended, so the loop then has nothing to do.
        while (pictureNext_ < row) {
            const int count = std::min(kBandRows, row - pictureNext_);
            band_.resize(pictureBytes * std::size_t(count));
            picture_->read(count, band_.data(), pictureBytes);
            pictureNext_ += count;
        }
    }

    std::unique_ptr<PictureRows> picture_;
    QPoint at_;
    QSize canvas_;
    int next_ = 0;         // the next canvas row
    int pictureNext_ = 0;  // the next row of the picture to read
    std::vector<std::uint8_t> band_;
};

}  // namespace

std::unique_ptr<PictureRows> CanvasRows(std::unique_ptr<PictureRows> picture, QPoint at,
                                        QSize canvas) {
    return std::make_unique<PlacedRows>(std::move(picture), at, canvas);
}
