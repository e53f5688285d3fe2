// One effect of one layer as the render draws it: where it lies among the
// layer's pixels, how far beyond them it reaches, and its rows painted into
// the band. What it reads (the layer's pixels again, blurred or grown) opens
// when the bands first reach it, from what it captured as the tree was
// built, and is let go after its last row. Internal to the engine.
#pragma once

#include "psd/read/layer_rows.h"
#include "psd/read/records.h"
#include "psd/render/vector_mask.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace psd {

// Every layer of the scope is open at once, so none inflates its ZIP channels
// whole: each holds a row of them.
constexpr uint64_t kRenderInflateWholeBytes = 0;

template <size_t kColours>
class EffectCanvas;

// Where an effect lies, lowest first.
enum class EffectStage {
    Beneath,       // under the layer: shadows, outer glows, strokes outside
    Interior,      // within its shape over its pixels, faded with them where
                   // the layer blends its interior as one: overlays, inner glows
    OverInterior,  // within its shape over that: inner shadows, strokes inside
    OverClipped,   // over the layers clipped to it: a shape's own stroke
};
inline constexpr size_t kEffectStages = 4;

// What the layer's own blend lends what it casts beneath it.
struct LayerStrength {
    float opacity = 1.0f;
    float fill = 1.0f;
};

// The shape a layer's strokes follow: a shape's outline where its fill is
// transparent in places (its stored pixels do not show the shape), else its
// pixels (`mask` null) over its bounds.
struct StrokeShape {
    std::shared_ptr<const VectorMask> mask;
    Rect rect;
};

// What a layer's effects capture as the tree is built, to open their rows
// from when the bands reach them.
class EffectSite {
public:
    EffectSite(const DocumentData& doc, const LayerRecord& record) : doc(doc), record(record) {}

    // The layer's vector mask, parsed, where it has one switched on; else
    // null. Read by the first effect that asks (as strokeShape); throws
    // psd::Error for a damaged one.
    const std::shared_ptr<const VectorMask>& outline() const;
    const StrokeShape& strokeShape() const;

    const DocumentData& doc;
    const LayerRecord& record;

private:
    mutable std::optional<std::shared_ptr<const VectorMask>> outline_;
    mutable std::optional<StrokeShape> strokeShape_;
};

// The coverage an effect is drawn from, a row at a time, top to bottom: a
// layer's own pixels read once more, apart from the layer itself, or a
// shape's outline.
struct ShapeRows {
    std::unique_ptr<LayerRows> rows;
    std::unique_ptr<VectorMaskRaster> outline;
    bool inverted = false;  // what lies beyond the shape, for effects inside it
    std::vector<uint8_t> rgba, coverage;

    const uint8_t* next() {
        if (outline) {
            outline->read(1, coverage.data(), coverage.size());
            return coverage.data();
        }
        rows->read(1, rgba.data(), rgba.size());
        for (size_t x = 0; x < coverage.size(); ++x)
            coverage[x] = inverted ? uint8_t(255 - rgba[x * 4 + 3]) : rgba[x * 4 + 3];
        return coverage.data();
    }
};

// The layer's stored pixels, read apart from the layer itself; null when it
// has none.
std::unique_ptr<ShapeRows> openLayerShape(const DocumentData& doc, const LayerRecord& record);

class LayerEffect {
public:
    explicit LayerEffect(EffectStage stage) : stage_(stage) {}
    virtual ~LayerEffect() = default;
    LayerEffect(const LayerEffect&) = delete;
    LayerEffect& operator=(const LayerEffect&) = delete;

    EffectStage stage() const { return stage_; }

    // What it draws beyond `layer`, the layer's pixels' rectangle; empty
    // where it stays within them.
    virtual Rect reach(const Rect& layer) const;

    // Keeps what it opens its rows from later; false where it has nothing to
    // draw. Throws psd::Error for damaged data.
    virtual bool capture(const EffectSite& site) = 0;

    // Beneath the layer: its rows of the band (premultiplied, `count` rows
    // from document row `y`, the canvas's columns).
    virtual void paintBand(EffectCanvas<3>& canvas, float* band, int32_t y, int count,
                           const LayerStrength& layer);
    virtual void paintBand(EffectCanvas<4>& canvas, float* band, int32_t y, int count,
                           const LayerStrength& layer);

    // Within the layer's shape or over what is clipped to it: its row `y`
    // over `interior` (premultiplied, `count` pixels from column `left`).
    virtual void paintRow(EffectCanvas<3>& canvas, float* interior, int32_t y, int32_t left,
                          size_t count);
    virtual void paintRow(EffectCanvas<4>& canvas, float* interior, int32_t y, int32_t left,
                          size_t count);

protected:
    // Opens its rows when the bands first reach it; false once it is done or
    // where it has nothing to draw them from.
    bool opened() {
        if (done_)
            return false;
        if (!open_) {
            open_ = true;
            if (!open())
                finish();
        }
        return !done_;
    }
    // Lets go of its rows after its last.
    void finish() {
        close();
        done_ = true;
    }

private:
    virtual bool open() = 0;
    virtual void close() = 0;

    EffectStage stage_;
    bool open_ = false, done_ = false;
};

// A layer's effects, by stage, lowest first.
class LayerEffects {
public:
    // `stacks`: where its kind lies among the layer's effects of its stage,
    // lowest first; effects of one kind keep the order they come in.
    void add(std::unique_ptr<LayerEffect> effect, int stacks);

    std::span<const std::unique_ptr<LayerEffect>> at(EffectStage stage) const {
        const size_t s = size_t(stage);
        return {effects_.data() + begins_[s], begins_[s + 1] - begins_[s]};
    }
    bool empty() const { return effects_.empty(); }
    // Whether anything lies within the layer's shape.
    bool within() const {
        return begins_[size_t(EffectStage::OverClipped)] > begins_[size_t(EffectStage::Interior)];
    }

private:
    std::vector<std::unique_ptr<LayerEffect>> effects_;
    std::vector<int> order_;  // stage and stacking of each
    std::array<size_t, kEffectStages + 1> begins_{};
};

}  // namespace psd
