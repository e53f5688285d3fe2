/*
 * Blurs a mask with a Gaussian while holding only a window of its rows. Each row is first blurred
 * across into a ring, then the ring's rows around the wanted one are summed downwards. The result
 * covers a rectangle grown by the blur's reach on every side, with the outside colour standing in
 * beyond the stored mask. Rows must be asked for in rising order; only the latest can be repeated.
 */
#include "psd/read/mask_feather.h"

#include "psd/format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace psd {

namespace {

// Rows of the ring for a document row, whatever its sign.
size_t ringSlot(int64_t docY, size_t rows) {
    // The remainder of a negative number is negative in C++, so the count is added once: row -1 in
    // a ring of 7 gives slot 6.
    const int64_t count = int64_t(rows);
    return size_t(((docY % count) + count) % count);
}

// How many rows and columns either side the blur takes in: three deviations.
int reachOf(double sigma) { return std::max(1, int(std::ceil(3 * sigma))); }

}  // namespace

bool drawsFeather(double radius, int64_t width) {
    // Written as a negation so that a NaN radius is refused too.
    if (!(radius > 0 && radius <= kMaxRenderedFeather) || width < 0)
        return false;
    const uint64_t reach = uint64_t(reachOf(radius));
    // Counts the ring as the constructor will allocate it: radius 2 has reach 6, so a mask 100
    // wide needs 13 rows of 112 floats, 5824 bytes.
    const uint64_t ringBytes = (2 * reach + 1) * (uint64_t(width) + 2 * reach) * sizeof(float);
    return ringBytes <= kMaxFeatherRingBytes;
}

Rect featheredRect(double radius, const Rect& stored) {
    const int reach = reachOf(radius);
    return Rect{stored.top - reach, stored.left - reach, stored.bottom + reach,
                stored.right + reach};
}

FeatheredRows::FeatheredRows(double radius, const Rect& stored, uint8_t outside,
                             StoredRow storedRow)
    : stored_(stored), outside_(outside), storedRow_(std::move(storedRow)) {
    // Fitted to the editor's feathered masks: the radius is the standard deviation.
    const double sigma = radius;
    reach_ = reachOf(sigma);
    weights_.resize(size_t(2 * reach_ + 1));
    double sum = 0;
    for (int k = -reach_; k <= reach_; ++k)
        sum += weights_[size_t(k + reach_)] = float(std::exp(-0.5 * k * k / (sigma * sigma)));
    // The weights are made to add up to 1, so an even area keeps its value.
    for (float& w : weights_)
        w = float(w / sum);
    rect_ = featheredRect(sigma, stored_);
    const size_t width = size_t(rect_.width());
    ring_.assign(weights_.size() * width, 0.0f);
    column_.resize(width);
    padded_.resize(width + 2 * size_t(reach_));
    blurred_.resize(width);
    // The first output row needs blurred rows from one reach above it.
    acrossNext_ = int64_t(rect_.top) - reach_;
    last_ = int64_t(rect_.top) - 1;
}

// Row docY blurred across, over the grown rectangle's columns. Each weight
// is laid over the whole row in turn, a loop the compiler makes vector code of.
void FeatheredRows::blurAcross(int64_t docY, float* out) {
    std::fill(padded_.begin(), padded_.end(), float(outside_));
    if (docY >= stored_.top && docY < stored_.bottom) {
        const uint8_t* row = storedRow_(docY);
        // One reach is for the grown rectangle, the other for the weights left of its first
        // column. With reach 6, stored column 0 lies at 12 and is centred on output column 6.
        std::copy(row, row + stored_.width(), padded_.begin() + 2 * reach_);
    }
    const size_t width = size_t(rect_.width());
    std::fill(out, out + width, 0.0f);
    for (size_t k = 0; k < weights_.size(); ++k) {
        const float w = weights_[k];
        const float* __restrict in = padded_.data() + k;
        float* __restrict sum = out;
        for (size_t x = 0; x < width; ++x)
            sum[x] += w * in[x];
    }
}

const uint8_t* FeatheredRows::row(int64_t docY) {
    if (docY == last_)
        return blurred_.data();
    if (docY < last_)
        throw Error("mask rows asked for out of order");
    const size_t width = size_t(rect_.width());
    // Passes through every row even when docY jumps ahead, so storedRow_ is called in order. The
    // ring has exactly 2 * reach_ + 1 slots, so a new row replaces one the window has left.
    for (; acrossNext_ <= docY + reach_; ++acrossNext_)
        blurAcross(acrossNext_, ring_.data() + ringSlot(acrossNext_, weights_.size()) * width);
    std::fill(column_.begin(), column_.end(), 0.0f);
    for (int k = -reach_; k <= reach_; ++k) {
        const float* __restrict across = ring_.data() + ringSlot(docY + k, weights_.size()) * width;
        float* __restrict sum = column_.data();
        const float w = weights_[size_t(k + reach_)];
        for (size_t x = 0; x < width; ++x)
            sum[x] += w * across[x];
    }
    // Clamped first, as float sums can stray slightly past 255; adding 0.5 then rounds, and 255.5
    // still cuts to 255.
    for (size_t x = 0; x < width; ++x)
        blurred_[x] = uint8_t(std::clamp(column_[x], 0.0f, 255.0f) + 0.5f);
    last_ = docY;
    return blurred_.data();
}

}  // namespace psd
