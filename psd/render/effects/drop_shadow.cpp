/*
 * Paints a shadow beneath a layer: its shape, spread if asked, then blurred, moved by dx and dy
 * and laid down in a single colour. capture notes the record and the blurred rectangle before the
 * move, and open chains the row sources, each pulling rows from the one before. Both paintBand
 * overloads go through cast, which draws the part of the shadow that meets the band and calls
 * finish once the band reaches the shadow's bottom.
 */
#include "psd/render/effects/drop_shadow.h"

#include "psd/render/effects/effect_canvas.h"
#include "psd/render/effects/effect_table.h"

#include <algorithm>
#include <cmath>

namespace psd {

namespace {

// The layer's shape as the blur takes it: spread first, if at all.
Rect spreadRect(const DropShadow& look, const Rect& layer) {
    return look.grow > 0 ? GrownShape::reachOf(look.grow, layer) : layer;
}

}  // namespace

Rect CastShadow::reach(const Rect& layer) const {
    // Spread first and blurred second, the same order in which open chains its rows, so the
    // rectangle matches what is drawn.
    const Rect r = featheredRect(look_.blur, spreadRect(look_, layer));
    return Rect{int32_t(int64_t(r.top) + look_.dy), int32_t(int64_t(r.left) + look_.dx),
                int32_t(int64_t(r.bottom) + look_.dy), int32_t(int64_t(r.right) + look_.dx)};
}

bool CastShadow::capture(const EffectSite& site) {
    // Only addresses are kept, so the document and the record must outlive this effect's painting.
    doc_ = &site.doc;
    record_ = &site.record;
    blurred_ = featheredRect(look_.blur, spreadRect(look_, site.record.bounds));
    return true;
}

bool CastShadow::open() {
    shape_ = openLayerShape(*doc_, *record_);
    if (!shape_)
        return false;
    // Without a spread the blur takes the shape's rows directly. The callback ignores the row
    // number and hands over the next row, so it relies on rows being requested in order from the
    // top.
    if (!(look_.grow > 0)) {
        drawn_ = std::make_unique<FeatheredRows>(
            look_.blur, record_->bounds, 0,
            [shape = shape_.get()](int64_t) { return shape->next(); });
        return true;
    }
    grown_ = std::make_unique<GrownShape>(
        look_.grow, record_->bounds, [shape = shape_.get()](int64_t) { return shape->next(); });
    // One buffer as wide as the grown shape, refilled for each row the blur requests; the callback
    // returns a pointer into it.
    grownRow_.resize(size_t(grown_->rect().width()));
    drawn_ = std::make_unique<FeatheredRows>(look_.blur, grown_->rect(), 0, [this](int64_t y) {
        const float* row = grown_->row(y);
        // The grown row is in fractions while the blur takes bytes, so 0.5 becomes round(127.5) =
        // 128.
        for (size_t x = 0; x < grownRow_.size(); ++x)
            grownRow_[x] = uint8_t(std::lround(row[x] * 255.0f));
        return grownRow_.data();
    });
    return true;
}

void CastShadow::close() {
    // Released from the last link to the first, since drawn_ reads from grown_ or shape_, and
    // grown_ from shape_, through plain pointers.
    drawn_.reset();
    grown_.reset();
    shape_.reset();
}

void CastShadow::paintBand(EffectCanvas<3>& canvas, float* band, int32_t y, int count,
                           const LayerStrength& layer) {
    cast(canvas, band, y, count, layer);
}

void CastShadow::paintBand(EffectCanvas<4>& canvas, float* band, int32_t y, int count,
                           const LayerStrength& layer) {
    cast(canvas, band, y, count, layer);
}

// The shape blurred and moved, in the shadow's colour, under the layer's
// opacity as well as its own.
template <size_t kColours>
void CastShadow::cast(EffectCanvas<kColours>& canvas, float* band, int32_t y, int count,
                      const LayerStrength& layer) {
    constexpr size_t kPixel = EffectCanvas<kColours>::kPixel;
    constexpr size_t kAlpha = EffectCanvas<kColours>::kAlpha;
    const Rect& area = canvas.area();
    const size_t width = size_t(area.width());
    // blurred_ is kept unmoved, so the offset is added here, in 64 bits to avoid overflow near the
    // ends of the 32-bit range.
    const int64_t top = int64_t(blurred_.top) + look_.dy;
    const int64_t bottom = int64_t(blurred_.bottom) + look_.dy;
    const int64_t left = int64_t(blurred_.left) + look_.dx;
    const int64_t from = std::max<int64_t>(area.left, left);
    const int64_t to = std::min<int64_t>(area.right, left + blurred_.width());
    // opened() is tested last, so a band the shadow does not touch never asks for the shape.
    if (from >= to || int64_t(y) + count <= top || int64_t(y) >= bottom || !opened())
        return;
    const size_t columns = size_t(to - from);
    float* source = canvas.castRow(columns);
    const float strength = look_.opacity * layer.opacity / 255.0f;
    float shadowColour[kColours];
    canvas.colours().documentColour(look_.rgb, shadowColour);
    for (int r = 0; r < count; ++r) {
        const int64_t docY = int64_t(y) + r;
        if (docY < top || docY >= bottom)
            continue;
        // Takes the offset off again to find the row in the unmoved shape, then skips the columns
        // cut off by the area. With the area starting at 10 and the shadow at 4, `from` is 10 and
        // reading begins 6 columns in.
        const uint8_t* blurred = drawn_->row(docY - look_.dy) + (from - left);
        for (size_t x = 0; x < columns; ++x) {
            EffectCanvas<kColours>::setColour(source + x * kPixel, shadowColour);
            source[x * kPixel + kAlpha] = look_.shaped(float(blurred[x])) * strength;
        }
        float* target = band + (size_t(r) * width + size_t(from - area.left)) * kPixel;
        canvas.blend(look_.mode, source, target, columns);
    }
    // No band further down can need the shadow, which holds only while bands are painted from top
    // to bottom.
    if (int64_t(y) + count >= bottom)
        finish();
}

void makeDropShadow(const EffectSettings& s, Effects& out) {
    out.push_back(std::make_unique<CastShadow>(shadowFrom(s.doc, s.record, s.d, "drop shadow")));
}

}  // namespace psd
