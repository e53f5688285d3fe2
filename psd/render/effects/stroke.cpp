/*
 * Reads a layer's stroke settings and paints strokes by growing the shape's coverage outwards or
 * inwards. addStrokeSides() splits a stroke into sides, each an effect of its own. capture()
 * settles which shape a side follows and how far it reaches, open() sets up the grown rows, then
 * cast() paints beneath the layer in bands or lay() paints over it row by row. The outline and the
 * stroke shape are worked out once per EffectSite and shared by the effects that ask it. Grown
 * rows come from a source read in sequence, so painting must go from top to bottom.
 */
#include "psd/render/effects/stroke.h"

#include "psd/render/effects/effect_canvas.h"
#include "psd/render/effects/effect_settings.h"
#include "psd/render/effects/effect_table.h"
#include "psd/render/layer_content.h"
#include "psd/render/patterns.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace psd {
namespace {

// Converting a double beyond int32_t's range is undefined, hence the clamp first. Half the range
// each way also lets right minus left fit: at the extremes it is exactly INT32_MAX.
int32_t clampedEdge(double v) {
    return int32_t(std::clamp(v, double(INT32_MIN / 2), double(INT32_MAX / 2)));
}

// What an outline covers, as far beyond the canvas as a stroke reaches: a
// hostile one may run far beyond it, where it changes nothing on it.
Rect outlineRect(const DocumentData& doc, const VectorMask& outline) {
    const PathExtent e = outlineExtent(outline);
    // The margin is 10 + 2 = 12 pixels. On a canvas 200 wide, an outline from -500 to 300 is cut
    // to -12 to 212, which bounds the rows and columns to be rasterised.
    const int32_t margin = int32_t(kMaxDrawnStroke) + 2;
    return Rect{std::max(clampedEdge(std::floor(e.top)), -margin),
                std::max(clampedEdge(std::floor(e.left)), -margin),
                std::min(clampedEdge(std::ceil(e.bottom)), int32_t(doc.height) + margin),
                std::min(clampedEdge(std::ceil(e.right)), int32_t(doc.width) + margin)};
}

FillBox boxOf(const Rect& r) { return {r.left, r.top, int32_t(r.width()), int32_t(r.height())}; }

// Throws for settings that cannot be drawn, so a Stroke that comes back is complete. A missing
// position keeps the default, outside.
Stroke strokeFrom(const EffectSettings& s) {
    const Descriptor& d = s.d;
    Stroke stroke;
    readPaint(d, "stroke", "Nrml", 100, stroke);
    const std::string position = d.enumValue("Styl");
    if (position == "InsF")
        stroke.position = StrokePosition::Inside;
    else if (position == "CtrF")
        stroke.position = StrokePosition::Centre;
    else if (!position.empty() && position != "OutF")
        throw Unsupported("a stroke placed '" + position + "'");
    if (d.boolean("overprint", false))
        throw Unsupported("an overprinting stroke");
    stroke.size = d.number("Sz  ", 3);
    if (!(stroke.size > 0) || stroke.size > kMaxDrawnStroke)
        throw Unsupported("a stroke this wide");
    // A missing paint or "SClr" leaves stroke.paint null, and the painters then use stroke.rgb.
    const std::string paint = d.enumValue("PntT");
    if (paint == "GrFl") {
        if (stroke.position != StrokePosition::Outside)
            throw Unsupported("a gradient stroke inside or centred");
        // Fitted on the editor's outside strokes: the gradient spans the
        // pixels' rectangle grown by a pixel less than the stroke.
        const FillBox pixelBox = boxOf(s.record.bounds);
        // A stroke of 3 grows the box by 2 on each side, so bounds 100 wide give a gradient 104
        // wide. The lower limit matters below half a pixel, where the rounded size less one would
        // be -1 and shrink the box.
        const int32_t grow = std::max(int32_t(std::lround(stroke.size)) - 1, 0);
        const FillBox box{pixelBox.left - grow, pixelBox.top - grow, pixelBox.width + 2 * grow,
                          pixelBox.height + 2 * grow};
        stroke.paint =
            gradientFill(d, box, FillBox{0, 0, int32_t(s.doc.width), int32_t(s.doc.height)});
    } else if (paint == "Ptrn") {
        // The pattern overlay takes its box from the same call, so both tile from the same place.
        stroke.paint = patternFill(s.doc, d, effectPatternBox(s.doc, s.record));
    } else if (!paint.empty() && paint != "SClr") {
        throw Unsupported("a stroke painted '" + paint + "'");
    }
    return stroke;
}

}  // namespace

// outline_ has two levels: unset means not looked up yet, while set but null means that the layer
// has no outline or a disabled one. A null answer is thus remembered too, and the mask is not
// parsed again.
const std::shared_ptr<const VectorMask>& EffectSite::outline() const {
    if (!outline_) {
        const LayerContent content = contentOf(record);
        std::shared_ptr<const VectorMask> mask;
        if (content.vectorMask) {
            auto parsed = std::make_shared<VectorMask>(vectorMaskOf(doc, content));
            if (!parsed->disabled)
                mask = std::move(parsed);
        }
        outline_ = std::move(mask);
    }
    return *outline_;
}

// A shape's outline, where its strokes follow it: where its fill is
// transparent in places, so that its stored pixels do not show the shape.
// Other layers' strokes follow their pixels.
const StrokeShape& EffectSite::strokeShape() const {
    if (strokeShape_)
        return *strokeShape_;
    const LayerContent content = contentOf(record);
    // Both a fill and a vector mask are needed; with either missing, the stroke grows from the
    // stored pixels.
    bool followsOutline = content.fill && content.vectorMask;
    if (followsOutline) {
        try {
            const std::unique_ptr<Fill> fill = fillOf(doc, record, content);
            followsOutline = fill && !fill->opaque();
        } catch (const Unsupported&) {
            // A fill that cannot be drawn does not stop the stroke, which falls back to the
            // layer's pixels.
            followsOutline = false;
        }
    }
    // outline() is null for a disabled mask, so even a transparent fill may end up with the
    // record's bounds.
    std::shared_ptr<const VectorMask> mask = followsOutline ? outline() : nullptr;
    const Rect rect = mask ? outlineRect(doc, *mask) : record.bounds;
    strokeShape_ = StrokeShape{std::move(mask), rect};
    return *strokeShape_;
}

// The centred test reads the parameter `look`, since look_.position has just been replaced by the
// side. A centred stroke of 6 gives look_.size 3, which is drawn, and setSize_ 6, which reach()
// uses.
StrokeSide::StrokeSide(EffectStage stage, const Stroke& look, StrokePosition side, Follows follows)
    : LayerEffect(stage), look_(look), setSize_(look.size), follows_(follows) {
    look_.position = side;
    if (look.position == StrokePosition::Centre)
        look_.size = 0.5 * look.size;
}

// Works from the given rectangle and the settings alone, so it does not depend on capture(). What
// is really painted is limited by reach_, taken from the side's own size.
Rect StrokeSide::reach(const Rect& layer) const {
    if (look_.position == StrokePosition::Inside)
        return {};
    return GrownShape::reachOf(setSize_, layer);
}

// Returns false where there is nothing to grow from: no outline for a side that must follow one,
// or an empty rectangle. The outline is shared and stays alive with this effect, but the document
// and the record are held by pointer and must outlive it.
bool StrokeSide::capture(const EffectSite& site) {
    doc_ = &site.doc;
    record_ = &site.record;
    if (follows_ == Follows::Outline) {
        outline_ = site.outline();
        if (!outline_)
            return false;
        shapeRect_ = outlineRect(site.doc, *outline_);
    } else {
        const StrokeShape& shape = site.strokeShape();
        outline_ = shape.mask;
        shapeRect_ = shape.rect;
    }
    if (shapeRect_.isEmpty())
        return false;
    // Must come from the same size and rectangle as the GrownShape made in open(): the painters
    // index its rows from reach_.left.
    reach_ = look_.position == StrokePosition::Inside ? shapeRect_
                                                      : GrownShape::reachOf(look_.size, shapeRect_);
    return true;
}

bool StrokeSide::open() {
    if (outline_) {
        const Rect& r = shapeRect_;
        // A raster of the outline over shapeRect_ takes the place of the stored pixels, with a
        // buffer one row wide.
        shape_ = std::make_unique<ShapeRows>();
        shape_->outline = std::make_unique<VectorMaskRaster>(
            *outline_, r.left, r.top, int32_t(r.width()), int32_t(r.height()));
        shape_->coverage.resize(size_t(r.width()));
    } else {
        shape_ = openLayerShape(*doc_, *record_);
    }
    if (!shape_)
        return false;
    const auto direction = look_.position == StrokePosition::Inside
                               ? GrownShape::Direction::Inward
                               : GrownShape::Direction::Outward;
    // The callback ignores the row it is asked for and hands out the next one, so skipping or
    // repeating a row would shift the shape. It holds a raw pointer, so shape_ must outlive
    // drawn_.
    drawn_ = std::make_unique<GrownShape>(
        look_.size, shapeRect_, [shape = shape_.get()](int64_t) { return shape->next(); },
        direction);
    return true;
}

void StrokeSide::close() {
    // Released before shape_, which its callback points into.
    drawn_.reset();
    shape_.reset();
}

// A virtual function cannot be a template, so each colour count has its own override that forwards
// to one shared body.
void StrokeSide::paintBand(EffectCanvas<3>& canvas, float* band, int32_t y, int count,
                           const LayerStrength& layer) {
    cast(canvas, band, y, count, layer);
}

void StrokeSide::paintBand(EffectCanvas<4>& canvas, float* band, int32_t y, int count,
                           const LayerStrength& layer) {
    cast(canvas, band, y, count, layer);
}

void StrokeSide::paintRow(EffectCanvas<3>& canvas, float* interior, int32_t y, int32_t left,
                          size_t count) {
    lay(canvas, interior, y, left, count);
}

void StrokeSide::paintRow(EffectCanvas<4>& canvas, float* interior, int32_t y, int32_t left,
                          size_t count) {
    lay(canvas, interior, y, left, count);
}

// Outside, beneath the layer: the shape grown, in the stroke's colour, under
// the layer's opacity as well as its own.
template <size_t kColours>
void StrokeSide::cast(EffectCanvas<kColours>& canvas, float* band, int32_t y, int count,
                      const LayerStrength& layer) {
    constexpr size_t kPixel = EffectCanvas<kColours>::kPixel;
    constexpr size_t kAlpha = EffectCanvas<kColours>::kAlpha;
    const Rect& area = canvas.area();
    const size_t width = size_t(area.width());
    const Rect& reach = reach_;
    const int64_t from = std::max<int64_t>(area.left, reach.left);
    const int64_t to = std::min<int64_t>(area.right, reach.right);
    // opened() is tested last, so a band the stroke does not touch never asks for the shape. The
    // sum is widened to 64 bits so that it cannot overflow.
    if (from >= to || int64_t(y) + count <= reach.top || int64_t(y) >= reach.bottom || !opened())
        return;
    const size_t columns = size_t(to - from);
    float* source = canvas.castRow(columns);
    const float strength = look_.opacity * layer.opacity;
    float colour[kColours];
    canvas.colours().documentColour(look_.rgb, colour);
    for (int r = 0; r < count; ++r) {
        const int64_t docY = int64_t(y) + r;
        if (docY < reach.top || docY >= reach.bottom)
            continue;
        const float* grown = drawn_->row(docY) + (from - reach.left);
        // Writes the paint's own alpha into the row, which must be read as `painted` below before
        // s[kAlpha] is overwritten.
        if (look_.paint)
            canvas.colours().fillRow(*look_.paint, int32_t(docY), int32_t(from), columns, source);
        for (size_t x = 0; x < columns; ++x) {
            // The stroke shows beyond the shape's coverage a, not beneath
            // its fill: the layer over it at a * fill leaves it showing as
            // grown * (1 - a).
            const float a = drawn_->shapeAt(from + int64_t(x), docY);
            // The layer will later hide this share of the stroke, so the alpha is divided by what
            // stays visible. With grown = 1, a = 0.5 and full fill and opacity, over is 0.5 and
            // the alpha 0.5 / 0.5 = 1; half of it is then covered, leaving the 0.5 wanted. Where
            // over reaches 1 nothing would show, and the zero avoids a division by zero.
            const float over = a * layer.fill * layer.opacity;
            float* s = source + x * kPixel;
            const float painted = look_.paint ? s[kAlpha] : 1.0f;
            if (!look_.paint)
                EffectCanvas<kColours>::setColour(s, colour);
            s[kAlpha] = over < 1.0f ? std::min(1.0f, grown[x] * (1.0f - a) / (1.0f - over)) *
                                          strength * painted
                                    : 0.0f;
        }
        // The band is laid out across the whole canvas area, not the stroke's reach: with a width
        // of 100, row 2 and a start 10 columns in, the offset is 210 pixels.
        float* target = band + (size_t(r) * width + size_t(from - area.left)) * kPixel;
        canvas.blend(look_.mode, source, target, columns);
    }
    if (int64_t(y) + count >= reach.bottom)
        finish();
}

// Over `interior`, row `y` from column `left`, where it reaches: inside the
// shape over it, outside beyond its coverage.
template <size_t kColours>
void StrokeSide::lay(EffectCanvas<kColours>& canvas, float* interior, int32_t y, int32_t left,
                     size_t count) {
    const Rect& reach = reach_;
    if (y < reach.top || y >= reach.bottom || !opened())
        return;
    const float* covered = drawn_->row(y);
    const bool outside = look_.position == StrokePosition::Outside;
    const auto alphaAt = [&](int64_t x) {
        // Nothing is divided out here as in cast(), because this side lies over the layer.
        // Outside, a pixel the shape covers by 0.25 takes 0.75 of the grown coverage; inside, the
        // grown coverage is used as it is.
        const float beyond = outside ? 1.0f - drawn_->shapeAt(x, y) : 1.0f;
        return covered[x - reach.left] * beyond * look_.opacity;
    };
    canvas.paintWithin(look_.paint.get(), look_.rgb, look_.mode, reach, interior, y, left, count,
                       alphaAt);
    if (y + 1 >= reach.bottom)
        finish();
}

// `look` is passed on with its full size and its centred position, because the StrokeSide
// constructor does the halving; halving here as well would draw a quarter each way.
void addStrokeSides(const Stroke& look, EffectStage outside, EffectStage inside,
                    StrokeSide::Follows follows, std::vector<std::unique_ptr<LayerEffect>>& out) {
    const auto add = [&](StrokePosition side) {
        const EffectStage stage = side == StrokePosition::Inside ? inside : outside;
        out.push_back(std::make_unique<StrokeSide>(stage, look, side, follows));
    };
    if (look.position != StrokePosition::Centre)
        return add(look.position);
    add(StrokePosition::Outside);
    add(StrokePosition::Inside);
}

// Outside strokes are drawn beneath the layer, as far as they reach;
// strokes inside over its interior, within the shape they follow.
void makeStroke(const EffectSettings& s, Effects& out) {
    // strokeFrom() runs first, so a stroke that cannot be drawn throws with `out` unchanged.
    addStrokeSides(strokeFrom(s), EffectStage::Beneath, EffectStage::OverInterior,
                   StrokeSide::Follows::LayerShape, out);
}

}  // namespace psd
