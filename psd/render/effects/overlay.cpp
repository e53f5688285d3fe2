// A colour, a gradient or a pattern laid over a layer's own pixels, within
// its shape: the editor lays colours over gradients over patterns.
#include "psd/render/effects/effect.h"
#include "psd/render/effects/effect_canvas.h"
#include "psd/render/effects/effect_settings.h"
#include "psd/render/effects/effect_table.h"
#include "psd/render/fill.h"
#include "psd/render/layer_content.h"
#include "psd/render/patterns.h"

#include <algorithm>
#include <memory>
#include <string>

namespace psd {
namespace {

class Overlay final : public LayerEffect {
public:
    Overlay() : LayerEffect(EffectStage::Interior) {}

    bool capture(const EffectSite&) override { return true; }
    void paintRow(EffectCanvas<3>& canvas, float* interior, int32_t y, int32_t left,
                  size_t count) override {
        lay(canvas, interior, y, left, count);
    }
    void paintRow(EffectCanvas<4>& canvas, float* interior, int32_t y, int32_t left,
                  size_t count) override {
        lay(canvas, interior, y, left, count);
    }

    BlendMode mode = BlendMode::Normal;
    float rgb[3] = {0, 0, 0};
    float opacity = 1.0f;
    std::unique_ptr<const Fill> paint;  // a gradient or pattern in place of the colour

private:
    bool open() override { return true; }
    void close() override {}

    template <size_t kColours>
    void lay(EffectCanvas<kColours>& canvas, float* interior, int32_t y, int32_t left,
             size_t count) {
        constexpr size_t kPixel = EffectCanvas<kColours>::kPixel;
        constexpr size_t kAlpha = EffectCanvas<kColours>::kAlpha;
        float* row;
        if (paint) {
            row = canvas.paintFill(*paint, y, left, count);
            for (size_t x = 0; x < count; ++x)
                row[x * kPixel + kAlpha] *= opacity;
        } else {
            row = canvas.paintColour(rgb, opacity, count);
        }
        canvas.blend(mode, row, interior, count);
    }
};

// What a gradient or pattern overlay stores beside its paint.
std::unique_ptr<Overlay> paintedOverlayFrom(const Descriptor& d, const std::string& what) {
    auto overlay = std::make_unique<Overlay>();
    const std::string mode = d.enumValue("Md  ");
    overlay->mode = effectMode(mode.empty() ? "Nrml" : mode);
    if (overlay->mode == BlendMode::Dissolve)
        throw Unsupported("a dissolving " + what);
    overlay->opacity = std::clamp(float(d.number("Opct", 100)) / 100.0f, 0.0f, 1.0f);
    return overlay;
}

}  // namespace

void makeColourOverlay(const EffectSettings& s, Effects& out) {
    auto overlay = std::make_unique<Overlay>();
    readPaint(s.d, "colour overlay", "Nrml", 100, *overlay);
    out.push_back(std::move(overlay));
}

// Aligned with what the layer shows.
void makeGradientOverlay(const EffectSettings& s, Effects& out) {
    std::unique_ptr<Overlay> overlay = paintedOverlayFrom(s.d, "gradient overlay");
    overlay->paint = gradientFill(s.d, alignedBox(s.doc, s.record),
                                  FillBox{0, 0, int32_t(s.doc.width), int32_t(s.doc.height)});
    out.push_back(std::move(overlay));
}

// Tiled from where the layer's effects keep their patterns.
void makePatternOverlay(const EffectSettings& s, Effects& out) {
    std::unique_ptr<Overlay> overlay = paintedOverlayFrom(s.d, "pattern overlay");
    overlay->paint = patternFill(s.doc, s.d, effectPatternBox(s.doc, s.record));
    out.push_back(std::move(overlay));
}

}  // namespace psd
