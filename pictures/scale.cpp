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
using Lanes = std::int32_t __attribute__((vector_size(16)));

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

// Scales come as decimal text ("0.1"), which a double holds only nearly: the
// product 30 * 0.1 is 3.0000000000000004, and must still give 3.
constexpr double kDecimalSlack = 1e-9;

int ScaledLength(int length, double scale) {
    const double exact = double(length) * scale;
    const double scaled = std::ceil(exact - kDecimalSlack * std::max(1.0, exact));
    if (!(scaled <= double(std::numeric_limits<int>::max())))
        throw PictureError(PictureFailure::InvalidPicture,
                           QStringLiteral("A picture scaled by %1 is too large").arg(scale));
    return int(scaled);
}

int ScaledPlace(int place, double scale) {
    const double exact = double(place) * scale;
    const double scaled = std::floor(exact + kDecimalSlack * std::max(1.0, std::abs(exact)));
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
        // Each weight across in all four lanes: one load a tap.
        spreadColumns_.reserve(columns_.weights.size());
        for (const float w : columns_.weights)
            spreadColumns_.push_back(Pixel{w, w, w, w});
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
            const Pixel straight = __builtin_convertvector((Lanes{p[0], p[1], p[2], p[3]}), Pixel);
            const float factor = straight[3] * (1.0f / 255.0f);
            premultiplied[x] = straight * Pixel{factor, factor, factor, 1.0f};
        }
        const Pixel* weights = spreadColumns_.data();
        for (int x = 0; x < width_; ++x) {
            const Taps& taps = columns_.taps[std::size_t(x)];
            const Pixel* w = weights + taps.weights;
            const Pixel* p = premultiplied + taps.first;
            Pixel sum = {0, 0, 0, 0};
            for (int k = 0; k < taps.count; ++k)
                sum += w[k] * p[k];
            scaled[x] = sum;
        }
    }

    void writeRow(const Pixel* const* lines, const float* weights, int count, std::uint8_t* out) {
        // A stretch of sums at a time, small enough to stay in the first
        // level cache while every line of the kernel is added to it.
        constexpr int kStretch = 256;
        Pixel sums[kStretch];
        const Pixel zero = {0, 0, 0, 0};
        const Pixel most = {255, 255, 255, 255};
        for (int start = 0; start < width_; start += kStretch) {
            const int length = std::min(kStretch, width_ - start);
            std::fill_n(sums, length, zero);
            for (int k = 0; k < count; ++k) {
                const float w = weights[k];
                const Pixel* line = lines[k] + start;
                for (int x = 0; x < length; ++x)
                    sums[x] += w * line[x];
            }
            std::uint8_t* o = out + std::size_t(start) * 4;
            for (int x = 0; x < length; ++x, o += 4) {
                // Colours divided by the alpha before it is rounded, so that a
                // flat colour stays exactly itself; ringing past the alpha is cut.
                const float alpha = std::min(std::max(sums[x][3], 0.0f), 255.0f);
                const float factor = alpha < 0.5f ? 0.0f : 255.0f / alpha;
                Pixel v = sums[x] * Pixel{factor, factor, factor, 1.0f};
                v = v < zero ? zero : v;
                v = v > most ? most : v;
                const Lanes rounded = __builtin_convertvector(v + 0.5f, Lanes);
                o[0] = std::uint8_t(rounded[0]);
                o[1] = std::uint8_t(rounded[1]);
                o[2] = std::uint8_t(rounded[2]);
                o[3] = std::uint8_t(rounded[3]);
            }
        }
    }

    std::unique_ptr<PictureRows> picture_;
    int width_ = 0;
    int height_ = 0;
    Kernel columns_;
    std::vector<Pixel> spreadColumns_;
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
