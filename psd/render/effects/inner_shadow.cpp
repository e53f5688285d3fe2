/*
 * Shades a layer from the inside by blurring what lies beyond its shape and painting that back
 * within the layer's bounds. capture() keeps where the layer is, open() chains the shape's rows,
 * an optional choke and the blur, and shade() reads the blurred rows shifted by the look's offset.
 * Rows are pulled one after another, so painting has to run from top to bottom. The inner shadow
 * and the inner glow share this class and differ in stage and look.
 */
#include "psd/render/effects/inner_shadow.h"

#include "psd/render/effects/effect_canvas.h"
#include "psd/render/effects/effect_table.h"

#include <algorithm>
#include <cmath>

namespace psd {

bool InnerShade::capture(const EffectSite& site) {
    // Kept as pointers, so the document and the record must outlive the painting.
    doc_ = &site.doc;
    record_ = &site.record;
    return true;
}

// What lies beyond the layer's shape, blurred; beyond the rows it reaches,
// all of it.
bool InnerShade::open() {
    shape_ = openLayerShape(*doc_, *record_);
    if (!shape_)
        return false;
    // Written as a negation so that a NaN choke also takes the plain path.
    if (!(look_.grow > 0)) {
        shape_->inverted = true;
        drawn_ = std::make_unique<FeatheredRows>(
            look_.blur, record_->bounds, 255,
            [shape = shape_.get()](int64_t) { return shape->next(); });
        return true;
    }
    // Choked: what lies beyond grows into the shape before the blur.
    grown_ = std::make_unique<GrownShape>(
        look_.grow, record_->bounds, [shape = shape_.get()](int64_t) { return shape->next(); },
        GrownShape::Direction::Inward);
    grownRow_.resize(size_t(grown_->rect().width()));
    // The row callback refills one buffer each time, so a returned row holds until the next is
    // asked for. Coverage 0.5 becomes 127.5 and rounds to 128.
    drawn_ = std::make_unique<FeatheredRows>(look_.blur, grown_->rect(), 255, [this](int64_t y) {
        const float* row = grown_->row(y);
        for (size_t x = 0; x < grownRow_.size(); ++x)
            grownRow_[x] = uint8_t(std::lround(row[x] * 255.0f));
        return grownRow_.data();
    });
    return true;
}

void InnerShade::close() {
    // Each stage reads through a raw pointer into the one before it, so the last in the chain goes
    // first.
    drawn_.reset();
    grown_.reset();
    shape_.reset();
}

void InnerShade::paintRow(EffectCanvas<3>& canvas, float* interior, int32_t y, int32_t left,
                          size_t count) {
    shade(canvas, interior, y, left, count);
}

void InnerShade::paintRow(EffectCanvas<4>& canvas, float* interior, int32_t y, int32_t left,
                          size_t count) {
    shade(canvas, interior, y, left, count);
}

// Over `interior`, row `y` from column `left`, within the layer's bounds.
template <size_t kColours>
void InnerShade::shade(EffectCanvas<kColours>& canvas, float* interior, int32_t y, int32_t left,
                       size_t count) {
    const Rect& bounds = record_->bounds;
    if (y < bounds.top || y >= bounds.bottom || !opened())
        return;
    // Rows the blur does not reach lie wholly beyond the shape.
    const Rect& rect = drawn_->rect();
    // With dy = 5, row 12 shows blurred row 7: the shade moves down by 5.
    const int64_t sourceY = int64_t(y) - look_.dy;
    const bool reached = sourceY >= rect.top && sourceY < rect.bottom;
    const uint8_t* blurred = reached ? drawn_->row(sourceY) : nullptr;
    const DropShadow& look = look_;
    canvas.paintWithin(nullptr, look.rgb, look.mode, bounds, interior, y, left, count,
                       [&](int64_t x) {
                           const int64_t at = x - look.dx;
                           const float beyond = blurred && at >= rect.left && at < rect.right
                                                    ? float(blurred[at - rect.left])
                                                    : 255.0f;
                           return look.shaped(beyond) * (look.opacity / 255.0f);
                       });
    if (y + 1 >= bounds.bottom)
        finish();
}

void makeInnerShadow(const EffectSettings& s, Effects& out) {
    out.push_back(std::make_unique<InnerShade>(EffectStage::OverInterior,
                                               shadowFrom(s.doc, s.record, s.d, "inner shadow")));
}

}  // namespace psd
