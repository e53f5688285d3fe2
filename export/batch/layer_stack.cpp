/*
 * Blends up to three row sources into the caller's buffer, bottom first: the lowest is read
 * straight into it, then each one above goes through a scratch band and is laid over what is
 * there. The sources present all advance by the same count in a read, which keeps their rows
 * aligned. With nothing to lay above or beneath, the picture's own source is handed back
 * unwrapped.
 */
#include "export/batch/layer_stack.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Straight-alpha source over, in place on `below`.
void LayOver(const std::uint8_t* above, std::uint8_t* below, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, above += 4, below += 4) {
        const float as = above[3] / 255.0f;
        // Skipping a clear pixel also keeps `a`, the divisor below, above zero.
        if (as <= 0.0f)
            continue;
        if (as >= 1.0f) {
            std::memcpy(below, above, 4);
            continue;
        }
        const float ab = below[3] / 255.0f * (1.0f - as);
        const float a = as + ab;
        // Colours are weighted by alpha and divided by the joint alpha to stay straight: white at
        // alpha 128 over opaque black gives a = 1 and 255 * 128 / 255 + 0.5, cut to 128.
        for (int c = 0; c < 3; ++c)
            below[c] =
                std::uint8_t(std::clamp((above[c] * as + below[c] * ab) / a + 0.5f, 0.0f, 255.0f));
        below[3] = std::uint8_t(std::clamp(a * 255.0f + 0.5f, 0.0f, 255.0f));
    }
}

class Stacked final : public PictureRows {
public:
    Stacked(std::unique_ptr<PictureRows> under, std::unique_ptr<PictureRows> picture,
            std::unique_ptr<PictureRows> over)
        : under_(std::move(under)), picture_(std::move(picture)), over_(std::move(over)) {}

    int width() const override { return picture_->width(); }
    int height() const override { return picture_->height(); }
    int rowsLeft() const override { return picture_->rowsLeft(); }

    void read(int count, std::uint8_t* out, std::size_t stride) override {
        const std::size_t rowBytes = std::size_t(width()) * 4;
        if (!under_) {
            picture_->read(count, out, stride);
        } else {
            under_->read(count, out, stride);
            layer_.resize(rowBytes * std::size_t(count));
            picture_->read(count, layer_.data(), rowBytes);
            layOver(count, out, stride);
        }
        if (over_) {
            layer_.resize(rowBytes * std::size_t(count));
            over_->read(count, layer_.data(), rowBytes);
            layOver(count, out, stride);
        }
    }

private:
    void layOver(int count, std::uint8_t* out, std::size_t stride) {
        const std::size_t rowBytes = std::size_t(width()) * 4;
        for (int r = 0; r < count; ++r)
            LayOver(layer_.data() + std::size_t(r) * rowBytes, out + std::size_t(r) * stride,
                    std::size_t(width()));
    }

    std::unique_ptr<PictureRows> under_, picture_, over_;
    // Reused from band to band and holds one source's rows at a time, so the picture must be laid
    // down before `over_` is read.
    std::vector<std::uint8_t> layer_;
};

}  // namespace

std::unique_ptr<PictureRows> StackedRows(std::unique_ptr<PictureRows> under,
                                         std::unique_ptr<PictureRows> picture,
                                         std::unique_ptr<PictureRows> over) {
    if (!under && !over)
        return picture;
    return std::make_unique<Stacked>(std::move(under), std::move(picture), std::move(over));
}
