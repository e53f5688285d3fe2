// A stroke along a layer's shape. Outside, beneath its pixels: each pixel
// of the shape grown by its size, a partly covered one by as much less as it
// lacks. Inside, over them: what lies beyond the shape grown into it alike.
// Centred: half its size each way. Internal to the engine.
#pragma once

#include "psd/render/blend.h"
#include "psd/render/effects/effect.h"
#include "psd/render/fill.h"
#include "psd/render/grown_shape.h"

#include <memory>

namespace psd {

enum class StrokePosition { Outside, Inside, Centre };

struct Stroke {
    StrokePosition position = StrokePosition::Outside;
    BlendMode mode = BlendMode::Normal;
    float rgb[3] = {0, 0, 0};
    float opacity = 1.0f;
    double size = 3;                    // pixels
    std::shared_ptr<const Fill> paint;  // a gradient or pattern in place of the colour
};

// The widest stroke drawn, in pixels: each pixel weighs the shape's within
// that reach.
inline constexpr double kMaxDrawnStroke = 10;

// One side of a stroke: a centred one is drawn as two, half its size each.
class StrokeSide final : public LayerEffect {
public:
    // What it grows from: the shape the layer's strokes follow, or (a
    // shape's own stroke) the layer's outline.
    enum class Follows { LayerShape, Outline };

    // `side`: Outside or Inside; `stage`: where that side lies.
    StrokeSide(EffectStage stage, const Stroke& look, StrokePosition side, Follows follows);

    // A centred stroke reaches out as far as one its whole size outside
    // would: a group's bounds err wide.
    Rect reach(const Rect& layer) const override;
    bool capture(const EffectSite& site) override;
    void paintBand(EffectCanvas<3>& canvas, float* band, int32_t y, int count,
                   const LayerStrength& layer) override;
    void paintBand(EffectCanvas<4>& canvas, float* band, int32_t y, int count,
                   const LayerStrength& layer) override;
    void paintRow(EffectCanvas<3>& canvas, float* interior, int32_t y, int32_t left,
                  size_t count) override;
    void paintRow(EffectCanvas<4>& canvas, float* interior, int32_t y, int32_t left,
                  size_t count) override;

private:
    bool open() override;
    void close() override;
    template <size_t kColours>
    void cast(EffectCanvas<kColours>& canvas, float* band, int32_t y, int count,
              const LayerStrength& layer);
    template <size_t kColours>
    void lay(EffectCanvas<kColours>& canvas, float* interior, int32_t y, int32_t left,
             size_t count);

    Stroke look_;  // its side's position and size
    double setSize_;
    Follows follows_;
    const DocumentData* doc_ = nullptr;
    const LayerRecord* record_ = nullptr;
    std::shared_ptr<const VectorMask> outline_;
    Rect shapeRect_, reach_;
    std::unique_ptr<ShapeRows> shape_;
    std::unique_ptr<GrownShape> drawn_;
};

// A stroke of `look` as its sides, outside ones at `outside`, inside ones at
// `inside`, a centred one's outside half first.
void addStrokeSides(const Stroke& look, EffectStage outside, EffectStage inside,
                    StrokeSide::Follows follows, std::vector<std::unique_ptr<LayerEffect>>& out);

}  // namespace psd
