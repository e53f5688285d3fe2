/*
 * Computes a grown shape's coverage a row at a time from a sliding window of shape rows. row()
 * first pulls rows in through readShapeRowsTo() until the window reaches reach_ rows below the one
 * asked for, then calls coverageAt() for each column and keeps the result in grown_. coverageAt()
 * and shapeAt() read the same ring buffer, indexed by row modulo its height, so going back up the
 * page would find rows already overwritten.
 */
#include "psd/render/grown_shape.h"

#include <algorithm>
#include <cmath>

namespace psd {

namespace {

// The furthest whole pixel a stroke of this size reaches.
int reachFor(double size) { return int(std::floor(size)) + 1; }

}  // namespace

Rect GrownShape::reachOf(double size, const Rect& shape) {
    // Widened to 64 bits so that a rectangle near the int32 limits saturates instead of wrapping.
    const int64_t reach = reachFor(size);
    return Rect{int32_t(std::max<int64_t>(INT32_MIN, int64_t(shape.top) - reach)),
                int32_t(std::max<int64_t>(INT32_MIN, int64_t(shape.left) - reach)),
                int32_t(std::min<int64_t>(INT32_MAX, int64_t(shape.bottom) + reach)),
                int32_t(std::min<int64_t>(INT32_MAX, int64_t(shape.right) + reach))};
}

// last_ starts one row above the topmost row rect() can have, so the first call to row() can't
// match it and return an unfilled grown_.
GrownShape::GrownShape(double size, const Rect& shape, ShapeRow shapeRow, Direction direction)
    : size_(float(size)),
      inward_(direction == Direction::Inward),
      shape_(shape),
      rect_(inward_ ? shape : reachOf(size, shape)),
      shapeRow_(std::move(shapeRow)),
      reach_(reachFor(size)),
      next_(shape.top),
      last_(int64_t(shape.top) - reach_ - 1) {
    // A pixel gives nothing from size + 1 away, whatever its coverage.
    for (int dy = -reach_; dy <= reach_; ++dy)
        for (int dx = -reach_; dx <= reach_; ++dx) {
            const float distance = std::hypot(float(dx), float(dy));
            if (distance < size_ + 1.0f)
                offsets_.push_back({dx, dy, distance});
        }
    std::sort(offsets_.begin(), offsets_.end(),
              [](const Offset& a, const Offset& b) { return a.distance < b.distance; });
    ring_.assign(size_t(2 * reach_ + 1) * size_t(shape.width()), 0.0f);
    // One column more than the shape has: entry 0 of each row stays zero, so a difference of two
    // entries counts the pixels between them.
    covered_.assign(size_t(2 * reach_ + 1) * (size_t(shape.width()) + 1), 0);
    grown_.assign(size_t(rect_.width()), 0.0f);
}

void GrownShape::readShapeRowsTo(int64_t docY) {
    const int64_t until = std::min<int64_t>(docY, int64_t(shape_.bottom) - 1);
    const size_t width = size_t(shape_.width());
    const int64_t rows = 2 * reach_ + 1;
    for (; next_ <= until; ++next_) {
        const uint8_t* row = shapeRow_(next_);
        // With a size of 3 the reach is 4 and the ring holds 9 rows: row top + 9 replaces row top,
        // which is no longer needed once row top + 5 is asked for.
        const size_t at = size_t((next_ - shape_.top) % rows);
        float* slot = ring_.data() + at * width;
        uint32_t* counts = covered_.data() + at * (width + 1);
        for (size_t x = 0; x < width; ++x) {
            const uint8_t given = inward_ ? uint8_t(255 - row[x]) : row[x];
            slot[x] = float(given) * (1.0f / 255.0f);
            counts[x + 1] = counts[x] + (given != 0);
        }
    }
}

float GrownShape::coverageAt(int64_t docX, int64_t docY) const {
    const size_t width = size_t(shape_.width());
    const int64_t rows = 2 * reach_ + 1;
    const int64_t lo = std::max<int64_t>(docX - reach_, shape_.left) - shape_.left;
    const int64_t hi = std::min<int64_t>(docX + reach_ + 1, shape_.right) - shape_.left;
    // Inward, beyond the shape's rectangle everything gives.
    bool near = inward_ && (docX - reach_ < shape_.left || docX + reach_ >= shape_.right ||
                            docY - reach_ < shape_.top || docY + reach_ >= shape_.bottom);
    for (int64_t y = std::max<int64_t>(docY - reach_, shape_.top);
         !near && lo < hi && y < std::min<int64_t>(docY + reach_ + 1, shape_.bottom); ++y) {
        const uint32_t* counts = covered_.data() + size_t((y - shape_.top) % rows) * (width + 1);
        near = counts[hi] > counts[lo];
    }
    if (!near)
        return 0.0f;
    float best = 0.0f;
    for (const Offset& o : offsets_) {
        // Coverage is at most 1, so size + 1 - distance bounds what is still to come: at size 3
        // with best at 0.6, nothing from distance 3.4 on can raise it.
        if (size_ + 1.0f - o.distance <= best)
            break;  // nearer pixels have given more than any further one can
        const int64_t y = docY + o.dy, x = docX + o.dx;
        const bool beyond =
            y < shape_.top || y >= shape_.bottom || x < shape_.left || x >= shape_.right;
        if (beyond && !inward_)
            continue;
        const float a =
            beyond ? 1.0f
                   : ring_[size_t((y - shape_.top) % rows) * width + size_t(x - shape_.left)];
        // Without the test an empty pixel well within the size would still give coverage. At size
        // 3, a half covered pixel 3 away gives 0.5.
        if (a > 0.0f)
            best = std::max(best, std::min(1.0f, size_ + a - o.distance));
        if (best >= 1.0f)
            break;
    }
    return best;
}

float GrownShape::shapeAt(int64_t docX, int64_t docY) const {
    // Inward, the ring holds the inverted coverage, not the shape's own.
    if (inward_ || docY < shape_.top || docY >= shape_.bottom || docX < shape_.left ||
        docX >= shape_.right)
        return 0.0f;
    const int64_t rows = 2 * reach_ + 1;
    return ring_[size_t((docY - shape_.top) % rows) * size_t(shape_.width()) +
                 size_t(docX - shape_.left)];
}

const float* GrownShape::row(int64_t docY) {
    if (docY == last_)
        return grown_.data();
    readShapeRowsTo(docY + reach_);
    for (size_t i = 0; i < grown_.size(); ++i)
        grown_[i] = coverageAt(int64_t(rect_.left) + int64_t(i), docY);
    last_ = docY;
    return grown_.data();
}

}  // namespace psd
