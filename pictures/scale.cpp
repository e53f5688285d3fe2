#include "pictures/scale.h"

#include "pictures/picture_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// One premultiplied RGBA pixel; plain GCC/Clang vector arithmetic, so that a
// filter tap is one multiply-add whatever the target.
using Pixel = float __attribute__((vector_size(16)));

constexpr double kLobes = 3.0;

double Sinc(double x) {
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double Lanczos3(double x) {
    return (x >= -kLobes && x < kLobes) ? Sinc(x) * Sinc(x / kLobes) : 0.0;
}

// The source pixels [first, first + count) that make one scaled pixel, and
// where their weights start.
struct Taps {
    int first = 0;
    int count = 0;
    std::size_t weights = 0;
};

struct Kernel {
    std::vector<Taps> taps;  // one per scaled pixel
    std::vector<float> weights;
    int widest = 0;  // the largest count
};

// The weights along one axis. Scaled pixel i is centred on source coordinate
// ((origin + i) + 0.5) / scale - offset, where source pixel x spans [x, x + 1).
// The weights are normalised over the whole kernel before the taps off the
// picture are dropped: those pixels are transparent, not missing.
Kernel KernelFor(int scaledSize, int sourceSize, double scale, int origin, int offset) {
    const double stretch = std::max(1.0, 1.0 / scale);
    const double support = kLobes * stretch;
    Kernel kernel;
    kernel.taps.resize(std::size_t(scaledSize));
    std::vector<double> raw;
    for (int i = 0; i < scaledSize; ++i) {
        const double centre = (double(origin + i) + 0.5) / scale - offset;
        const int low = int(std::floor(centre - support + 0.5));
        const int high = int(std::floor(centre + support + 0.5));
        raw.assign(std::size_t(std::max(high - low, 0)), 0.0);
        double sum = 0.0;
        for (int x = low; x < high; ++x) {
            const double w = Lanczos3((x + 0.5 - centre) / stretch);
            raw[std::size_t(x - low)] = w;
            sum += w;
        }
        const int first = std::clamp(low, 0, sourceSize);
        const int last = std::clamp(high, 0, sourceSize);
        Taps& taps = kernel.taps[std::size_t(i)];
        taps.first = first;
        taps.count = last - first;
        taps.weights = kernel.weights.size();
        for (int x = first; x < last; ++x)
            kernel.weights.push_back(
                float(sum != 0.0 ? raw[std::size_t(x - low)] / sum : raw[std::size_t(x - low)]));
        kernel.widest = std::max(kernel.widest, taps.count);
    }
    return kernel;
}

int ScaledLength(int length, double scale) {
    const double scaled = std::ceil(double(length) * scale);
    if (!(scaled <= double(std::numeric_limits<int>::max())))
        throw PictureError(PictureFailure::InvalidPicture,
                           QStringLiteral("A picture scaled by %1 is too large").arg(scale));
    return int(scaled);
}

int ScaledPlace(int place, double scale) {
    const double scaled = std::floor(double(place) * scale);
    if (!(std::abs(scaled) <= double(std::numeric_limits<int>::max())))
        throw PictureError(PictureFailure::InvalidPicture,
                           QStringLiteral("A picture scaled by %1 is too large").arg(scale));
    return int(scaled);
}

class ResampledRows final : public PictureRows {
public:
    ResampledRows(std::unique_ptr<PictureRows> picture, QPoint topLeft, double scale)
        : picture_(std::move(picture)) {
        const QRect scaled =
            ScaledRect(QRect(topLeft, QSize(picture_->width(), picture_->height())), scale);
        width_ = scaled.width();
        height_ = scaled.height();
        columns_ = KernelFor(width_, picture_->width(), scale, scaled.left(), topLeft.x());
        rows_ = KernelFor(height_, picture_->height(), scale, scaled.top(), topLeft.y());
        ring_.resize(std::size_t(rows_.widest) * std::size_t(width_));
        premultiplied_.resize(std::size_t(picture_->width()));
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    int rowsLeft() const override { return height_ - next_; }

    void read(int count, std::uint8_t* out, std::size_t stride) override {
        std::vector<const Pixel*> lines(std::size_t(rows_.widest));
        for (int r = 0; r < count; ++r, ++next_) {
            const Taps& taps = rows_.taps[std::size_t(next_)];
            advanceTo(taps.first, taps.first + taps.count);
            for (int k = 0; k < taps.count; ++k)
                lines[std::size_t(k)] = ringRow(taps.first + k);
            writeRow(lines.data(), rows_.weights.data() + taps.weights, taps.count,
                     out + std::size_t(r) * stride);
        }
    }

private:
    const Pixel* ringRow(int sourceRow) const {
        return ring_.data() + std::size_t(sourceRow % rows_.widest) * std::size_t(width_);
    }

    // Resamples the source rows up to `last` across into the ring, skipping
    // those above `first` that no scaled row to come takes.
    void advanceTo(int first, int last) {
        const std::size_t pitch = std::size_t(picture_->width()) * 4;
        while (resampled_ < last) {
            if (resampled_ == bandFirst_ + bandRows_) {
                constexpr int kSourceBand = 16;
                bandFirst_ = resampled_;
                bandRows_ = std::min(kSourceBand, picture_->height() - bandFirst_);
                band_.resize(pitch * std::size_t(bandRows_));
                picture_->read(bandRows_, band_.data(), pitch);
            }
            if (resampled_ >= first)
                resampleAcross(
                    band_.data() + std::size_t(resampled_ - bandFirst_) * pitch,
                    ring_.data() + std::size_t(resampled_ % rows_.widest) * std::size_t(width_));
            ++resampled_;
        }
    }

    void resampleAcross(const std::uint8_t* source, Pixel* scaled) {
        const int sourceWidth = picture_->width();
        Pixel* premultiplied = premultiplied_.data();
        for (int x = 0; x < sourceWidth; ++x) {
            const std::uint8_t* p = source + std::size_t(x) * 4;
            const float alpha = float(p[3]);
            const float factor = alpha * (1.0f / 255.0f);
            premultiplied[x] =
                Pixel{float(p[0]) * factor, float(p[1]) * factor, float(p[2]) * factor, alpha};
        }
        const float* weights = columns_.weights.data();
        for (int x = 0; x < width_; ++x) {
            const Taps& taps = columns_.taps[std::size_t(x)];
            const float* w = weights + taps.weights;
            const Pixel* p = premultiplied + taps.first;
            Pixel sum = {0, 0, 0, 0};
            for (int k = 0; k < taps.count; ++k)
                sum += w[k] * p[k];
            scaled[x] = sum;
        }
    }

    void writeRow(const Pixel* const* lines, const float* weights, int count, std::uint8_t* out) {
        for (int x = 0; x < width_; ++x) {
            Pixel sum = {0, 0, 0, 0};
            for (int k = 0; k < count; ++k)
                sum += weights[k] * lines[k][x];
            std::uint8_t* o = out + std::size_t(x) * 4;
            // Colours divided by the alpha before it is rounded, so that a
            // flat colour stays exactly itself; ringing past the alpha is cut.
            const float exact = std::clamp(sum[3], 0.0f, 255.0f);
            const int alpha = int(exact + 0.5f);
            const float factor = alpha == 0 ? 0.0f : 255.0f / exact;
            o[0] = std::uint8_t(std::clamp(sum[0] * factor, 0.0f, 255.0f) + 0.5f);
            o[1] = std::uint8_t(std::clamp(sum[1] * factor, 0.0f, 255.0f) + 0.5f);
            o[2] = std::uint8_t(std::clamp(sum[2] * factor, 0.0f, 255.0f) + 0.5f);
            o[3] = std::uint8_t(alpha);
        }
    }

    std::unique_ptr<PictureRows> picture_;
    int width_ = 0;
    int height_ = 0;
    Kernel columns_;
    Kernel rows_;
    int next_ = 0;  // the next scaled row
    // Source rows resampled across, kept in a ring of as many as one scaled
    // row takes: source row y sits in slot y % rows_.widest.
    std::vector<Pixel> ring_;
    int resampled_ = 0;  // the next source row to resample across
    // The source rows last read, from bandFirst_ on.
    std::vector<std::uint8_t> band_;
    int bandFirst_ = 0;
    int bandRows_ = 0;
    std::vector<Pixel> premultiplied_;  // one source row
};

}  // namespace

QRect ScaledRect(QRect picture, double scale) {
    return QRect(ScaledPlace(picture.left(), scale), ScaledPlace(picture.top(), scale),
                 ScaledLength(picture.width(), scale), ScaledLength(picture.height(), scale));
}

std::unique_ptr<PictureRows> ScaledRows(std::unique_ptr<PictureRows> picture, QPoint topLeft,
                                        double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale))
        throw PictureError(PictureFailure::InvalidPicture,
                           QStringLiteral("A picture cannot be scaled by %1").arg(scale));
    if (scale == 1.0)
        return picture;
    return std::make_unique<ResampledRows>(std::move(picture), topLeft, scale);
}
