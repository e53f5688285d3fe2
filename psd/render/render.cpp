// The band compositor: a render's tree of layers and groups blended a band
// of rows at a time, bottom first, through groups, pass-through groups,
// clipping, knockouts and adjustments; renderRows picks it for the
// document's colours.
#include "psd/render/render.h"

#include "psd/errors.h"
#include "psd/read/document.h"
#include "psd/read/records.h"
#include "psd/render/adjustment.h"
#include "psd/render/blend.h"
#include "psd/render/blend_ranges.h"
#include "psd/render/coverage.h"
#include "psd/render/effect_paint.h"
#include "psd/render/fill.h"
#include "psd/render/output_colours.h"
#include "psd/render/render_tree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace psd {
namespace {

// Rows rendered at a time: each group level holds a band of the area as floats.
constexpr int kRenderBandRows = 32;

// A document without layers renders as its merged image, read in 8-bit RGBA.
bool rendersFromLayers(const DocumentData& data) { return !data.records.empty(); }

// The rectangle of the canvas the scope renders.
Rect areaOf(const Document& doc, const RenderScope& scope) {
    Rect area;
    if (scope.width > 0 && scope.height > 0) {
        area.left = scope.left;
        area.top = scope.top;
        area.right = int32_t(int64_t(scope.left) + scope.width);
        area.bottom = int32_t(int64_t(scope.top) + scope.height);
    } else {
        area.right = doc.width();
        area.bottom = doc.height();
    }
    return area;
}

// How a node blends: as it is set, or, for a clipping base within its
// clipped layers, in normal mode at full opacity, its shadows cast beneath
// the whole and its interior effects, unless blended as one with its pixels,
// over the clipped layers too.
struct Blend {
    BlendMode mode = BlendMode::Normal;
    float opacity = 1.0f;
    bool beneath = true;   // what it casts beneath it
    bool interior = true;  // its interior effects, with its pixels

    static Blend asSet(const RenderNode& node) { return {node.mode, node.opacity}; }
};

template <size_t kColours>
class Renderer final : public LayerRows {
    // A pixel as the renderer blends it: its colours, then its coverage.
    static constexpr size_t kPixel = kColours + 1;
    static constexpr size_t kAlpha = kColours;
    // A CMYK document's layers are read as stored, to blend in CMYK.
    static constexpr RowColours kRowColours =
        kColours == 4 ? RowColours::StoredCmyk : RowColours::Rgba;

public:
    Renderer(const Document& doc, const RenderScope& scope)
        : doc_(doc), data_(doc.data()), area_(areaOf(doc, scope)), checkpoint_(scope.checkpoint) {
        // A deeper document's layers blend from their own precision.
        if (data_.depth >= 16 && rendersFromLayers(data_))
            samples_ = RowSamples::Sixteen;
        if (scope.group) {
            RenderNode group = tree_.build(*scope.group, scope, /*ignoreVisibility=*/true);
            if (group.mode == BlendMode::PassThrough) {
                group.mode = BlendMode::Normal;  // over transparency, the same picture
                group.opacity *= group.throughFill;
                group.throughFill = 1.0f;
                group.isolatedChildren.clear();
            }
            root_.push_back(std::move(group));
        } else {
            root_ = tree_.buildLevel(doc.layers(), scope);
        }
    }

    int width() const override { return int(area_.width()); }
    int height() const override { return int(area_.height()); }
    int rowsLeft() const override { return int(area_.height()) - next_; }

    void read(int count, uint8_t* out, size_t stride) override {
        if (count > rowsLeft())
            throw Error("more rows asked for than the picture has");
        for (int done = 0; done < count;) {
            const int rows = std::min(kRenderBandRows, count - done);
            passCheckpoint();
            renderBand(int32_t(area_.top) + next_, rows, out + size_t(done) * stride, stride);
            next_ += rows;
            done += rows;
        }
    }

private:
    void passCheckpoint() const {
        if (checkpoint_)
            checkpoint_();
    }

    // A group's background (an artboard's colour), beneath its layers.
    void paintBackground(const RenderNode& group, float* band, int32_t y, int count) {
        if (!group.background)
            return;
        const size_t width = size_t(area_.width());
        source_.resize(width * kPixel);
        for (int r = 0; r < count; ++r) {
            colours_.fillRow(*group.background, y + r, area_.left, width, source_.data());
            blendPixels(BlendMode::Normal, source_.data(), band + size_t(r) * width * kPixel,
                        width);
        }
    }

    // The band's rows of a pixel layer: the rows of [y, y + count) it has,
    // left in node.pixels from its first; false when it has none there.
    bool layerRowsFor(RenderNode& node, int32_t y, int count, int32_t& first, int32_t& last) {
        if (!node.rowsOpened) {
            node.rowsOpened = true;
            node.rows = node.record ? openRecordRows(data_, *node.record, kRenderInflateWholeBytes,
                                                     MaskDensity::Applied, kRowColours, samples_)
                                    : doc_.layerRows(*node.layer);
            node.rowsNext = node.layer->top;
        }
        if (!node.rows)
            return false;
        const int32_t top = node.layer->top;
        const int32_t bottom = int32_t(int64_t(top) + node.rows->height());
        first = std::max(y, top);
        last = std::min(int32_t(int64_t(y) + count), bottom);
        if (first >= last)
            return false;
        const size_t rowSamples = size_t(node.rows->width()) * kPixel;
        const size_t rowBytes = rowSamples * (wide() ? 2 : 1);
        if (node.pixels.size() * 2 < rowBytes * size_t(kRenderBandRows))
            node.pixels.resize((rowBytes * size_t(kRenderBandRows) + 1) / 2);
        auto* bytes = reinterpret_cast<uint8_t*>(node.pixels.data());
        // Rows above the area are read and dropped, as the reader only goes forward.
        while (node.rowsNext < first) {
            passCheckpoint();
            const int skip = int(std::min<int64_t>(kRenderBandRows, first - node.rowsNext));
            node.rows->read(skip, bytes, rowBytes);
            node.rowsNext += skip;
        }
        node.rows->read(last - first, bytes, rowBytes);
        node.rowsNext = last;
        return true;
    }

    // A layer whose last row has been blended lets go of its reader and rows.
    static void closeFinished(RenderNode& node) {
        if (node.rows && node.rows->rowsLeft() == 0) {
            node.rows.reset();
            node.pixels = {};
        }
    }

    std::vector<float>& scratch(size_t depth, size_t floats) {
        if (scratch_.size() <= depth)
            scratch_.resize(depth + 1);
        std::vector<float>& buffer = scratch_[depth];
        if (buffer.size() < floats)
            buffer.resize(floats);
        return buffer;
    }

    void renderBand(int32_t y, int count, uint8_t* out, size_t stride) {
        const size_t width = size_t(area_.width());
        std::vector<float>& band = scratch(0, width * size_t(count) * kPixel);
        std::fill(band.begin(), band.begin() + ptrdiff_t(width * size_t(count) * kPixel), 0.0f);
        compositeLevel(root_, band.data(), nullptr, y, count, 1);
        for (int r = 0; r < count; ++r)
            colours_.toBytes(band.data() + size_t(r) * width * kPixel, width,
                             out + size_t(r) * stride);
    }

    // Blends a level's nodes, bottom first, into `band`; a base and the
    // layers clipped to it go together. `backdrop` is what the band held
    // before the level's group began (null: transparent), for knockouts.
    // `alphaOut`, when given, receives the coverage the level adds.
    void compositeLevel(std::vector<RenderNode>& level, float* band, const float* backdrop,
                        int32_t y, int count, size_t depth, float* alphaOut = nullptr) {
        const size_t pixels = size_t(area_.width()) * size_t(count);
        std::vector<float> nodeAlpha(alphaOut ? pixels : 0);
        if (alphaOut)
            std::fill(alphaOut, alphaOut + pixels, 0.0f);
        for (size_t i = 0; i < level.size();) {
            size_t end = i + 1;
            while (end < level.size() && level[end].clipped)
                ++end;
            RenderNode& base = level[i];
            float* alpha = alphaOut ? nodeAlpha.data() : nullptr;
            if (alpha)
                std::fill(nodeAlpha.begin(), nodeAlpha.end(), 0.0f);
            if (base.kind != NodeKind::Nothing) {
                if (end == i + 1 && knocksOut(base))
                    compositeKnockout(base, band, backdrop, y, count, depth, alpha);
                else if (end == i + 1)
                    compositeNode(base, band, y, count, depth, alpha);
                else
                    compositeClipped(level, i, end, band, y, count, depth, alpha);
            }
            if (alphaOut)
                for (size_t p = 0; p < pixels; ++p)
                    alphaOut[p] += nodeAlpha[p] * (1.0f - alphaOut[p]);
            i = end;
        }
    }

    static bool knocksOut(const RenderNode& node) {
        return node.knockout && (node.kind == NodeKind::Pixels || node.kind == NodeKind::Fill);
    }

    // A knockout layer blends with its group's backdrop instead of the layers
    // beneath it in the group, and takes their place as far as it covers.
    void compositeKnockout(RenderNode& node, float* band, const float* backdrop, int32_t y,
                           int count, size_t depth, float* alphaOut) {
        const size_t pixels = size_t(area_.width()) * size_t(count);
        std::vector<float>& over = scratch(depth, pixels * kPixel);
        if (backdrop)
            std::copy(backdrop, backdrop + pixels * kPixel, over.begin());
        else
            std::fill(over.begin(), over.begin() + ptrdiff_t(pixels * kPixel), 0.0f);
        knockoutAlpha_.assign(pixels, 0.0f);
        compositeNode(node, over.data(), y, count, depth, knockoutAlpha_.data());
        for (size_t p = 0; p < pixels; ++p) {
            const float keep = 1.0f - knockoutAlpha_[p];
            for (size_t c = 0; c < kPixel; ++c) {
                const size_t i = p * kPixel + c;
                band[i] = over[i] + keep * (band[i] - (backdrop ? backdrop[i] : 0.0f));
            }
        }
        if (alphaOut)
            std::copy(knockoutAlpha_.begin(), knockoutAlpha_.begin() + ptrdiff_t(pixels), alphaOut);
    }

    // A base and its clipped layers: the layers blend inside the base's
    // pixels, and the whole then blends as the base does.
    void compositeClipped(std::vector<RenderNode>& level, size_t base, size_t end, float* band,
                          int32_t y, int count, size_t depth, float* alphaOut) {
        const size_t floats = size_t(area_.width()) * size_t(count) * kPixel;
        if (level[base].kind == NodeKind::Group && level[base].mode == BlendMode::PassThrough)
            return compositeClippedThrough(level, base, end, band, y, count, depth, alphaOut);
        if (level[base].kind == NodeKind::Adjustment)
            return compositeClippedToAdjustment(level, base, end, band, y, count, depth);
        std::vector<float>& inside = scratch(depth, floats);
        std::fill(inside.begin(), inside.begin() + ptrdiff_t(floats), 0.0f);
        RenderNode& baseNode = level[base];
        // The base's shadows and strokes fall beneath the whole, outside its
        // shape.
        effects_.castBeneath(baseNode, {baseNode.opacity, baseNode.fill}, band, y, count);
        // The base alone in normal mode at full opacity, its shape's coverage
        // to `shape`. Unless it blends its interior effects as one with its
        // pixels, they lie over the clipped layers too.
        std::vector<float> shape(floats / kPixel, 0.0f);
        compositeNode(baseNode, Blend{.beneath = false, .interior = baseNode.interiorAsGroup},
                      inside.data(), y, count, depth + 1, shape.data());
        // The clipped layers blend within the base's shape as if it covered
        // fully, over its pixels at their fill opacity; the shape's own
        // coverage, not the fill, then bounds them all.
        constexpr float kLeast = 1.0f / 1024.0f;
        for (size_t p = 0; p < floats / kPixel; ++p)
            for (size_t c = 0; c < kPixel; ++c)
                inside[p * kPixel + c] =
                    shape[p] < kLeast ? 0.0f : inside[p * kPixel + c] / shape[p];
        for (size_t k = base + 1; k < end; ++k)
            if (level[k].kind != NodeKind::Nothing)
                compositeNode(level[k], inside.data(), y, count, depth + 1);
        // The base's own stroke, held in its pixels beneath them, over them.
        effects_.strokeOverClipped(baseNode, inside.data(), y, count);
        if (!baseNode.interiorAsGroup)
            effects_.paintInteriorOver(baseNode, inside.data(), y, count);
        for (size_t p = 0; p < floats / kPixel; ++p)
            for (size_t c = 0; c < kPixel; ++c)
                inside[p * kPixel + c] *= shape[p];
        blendBuffer(inside.data(), band, count, baseNode.mode, baseNode.opacity, nullptr, y,
                    alphaOut);
    }

    // An adjustment as a base: it and the layers clipped to it change the
    // composite beneath, and the result, blended in the adjustment's mode,
    // weighs against that composite by its opacity and masks. Like an
    // adjustment alone, the whole adds no coverage of its own to report.
    void compositeClippedToAdjustment(std::vector<RenderNode>& level, size_t base, size_t end,
                                      float* band, int32_t y, int count, size_t depth) {
        const size_t floats = size_t(area_.width()) * size_t(count) * kPixel;
        std::vector<float>& inside = scratch(depth, floats);
        std::copy(band, band + floats, inside.begin());
        RenderNode& baseNode = level[base];
        compositeAdjustment(baseNode, Blend{}, inside.data(), y, count, /*masked=*/false);
        for (size_t k = base + 1; k < end; ++k)
            if (level[k].kind != NodeKind::Nothing)
                compositeNode(level[k], inside.data(), y, count, depth + 1);
        if (baseNode.mode != BlendMode::Normal)
            blendOpaque(baseNode.mode, band, inside.data(), floats / kPixel);
        mixInto(inside.data(), band, count, baseNode, baseNode.opacity, y);
    }

    // `over` becomes its colours blended onto `under`'s in `mode`, both taken
    // as opaque, keeping its own coverage.
    void blendOpaque(BlendMode mode, const float* under, float* over, size_t pixels) {
        source_.resize(pixels * kPixel);
        backdrop_.resize(pixels * kPixel);
        for (size_t p = 0; p < pixels * kPixel; p += kPixel) {
            for (size_t c = 0; c < kColours; ++c) {
                source_[p + c] = over[p + kAlpha] > 0.0f ? over[p + c] / over[p + kAlpha] : 0.0f;
                backdrop_[p + c] =
                    under[p + kAlpha] > 0.0f ? under[p + c] / under[p + kAlpha] : 0.0f;
            }
            source_[p + kAlpha] = backdrop_[p + kAlpha] = 1.0f;
        }
        blendPixels(mode, source_.data(), backdrop_.data(), pixels);
        for (size_t p = 0; p < pixels * kPixel; p += kPixel)
            for (size_t c = 0; c < kColours; ++c)
                over[p + c] = backdrop_[p + c] * over[p + kAlpha];
    }

    // A pass-through group as a base: its layers blend through, and the
    // layers clipped to it blend onto that result as if the group covered
    // fully; the whole then weighs against the backdrop by the group's
    // coverage, so the clipped layers take its soft edges, not its colour.
    void compositeClippedThrough(std::vector<RenderNode>& level, size_t base, size_t end,
                                 float* band, int32_t y, int count, size_t depth, float* alphaOut) {
        const size_t pixels = size_t(area_.width()) * size_t(count);
        const std::vector<float> backdrop(band, band + pixels * kPixel);
        std::vector<float> covered(pixels);
        compositeGroup(level[base], Blend::asSet(level[base]), band, y, count, depth,
                       covered.data());
        // Coverage so small that dividing by it would only magnify rounding.
        constexpr float kLeast = 1.0f / 1024.0f;
        for (size_t p = 0; p < pixels; ++p)
            for (size_t c = 0; c < kPixel; ++c) {
                const size_t i = p * kPixel + c;
                band[i] = covered[p] < kLeast ? backdrop[i]
                                              : backdrop[i] + (band[i] - backdrop[i]) / covered[p];
            }
        for (size_t k = base + 1; k < end; ++k)
            compositeNode(level[k], band, y, count, depth + 1);
        for (size_t p = 0; p < pixels; ++p)
            for (size_t c = 0; c < kPixel; ++c) {
                const size_t i = p * kPixel + c;
                band[i] = backdrop[i] + (band[i] - backdrop[i]) * covered[p];
            }
        if (alphaOut)
            std::copy(covered.begin(), covered.end(), alphaOut);
    }

    // `alphaOut`, when given, receives the coverage a pixel or fill layer
    // blends with, a value per pixel of the band.
    void compositeNode(RenderNode& node, float* band, int32_t y, int count, size_t depth,
                       float* alphaOut = nullptr) {
        compositeNode(node, Blend::asSet(node), band, y, count, depth, alphaOut);
    }

    void compositeNode(RenderNode& node, const Blend& blend, float* band, int32_t y, int count,
                       size_t depth, float* alphaOut) {
        switch (node.kind) {
        case NodeKind::Nothing:
            return;
        case NodeKind::Pixels:
            if (blend.beneath)
                effects_.castBeneath(node, {blend.opacity, node.fill}, band, y, count);
            return compositePixels(node, blend, band, y, count, alphaOut);
        case NodeKind::Group:
            return compositeGroup(node, blend, band, y, count, depth, alphaOut);
        case NodeKind::Fill:
            if (blend.beneath)
                effects_.castBeneath(node, {blend.opacity, node.fill}, band, y, count);
            return compositeFill(node, blend, band, y, count, alphaOut);
        case NodeKind::Adjustment:
            return compositeAdjustment(node, blend, band, y, count);
        }
    }

    void compositeFill(RenderNode& node, const Blend& blend, float* band, int32_t y, int count,
                       float* alphaOut) {
        const size_t width = size_t(area_.width());
        const bool interior = blend.interior && node.effects.within();
        const bool fillOnColor = !interior && fillScalesBlendedColor(blend.mode);
        const float strength = fillOnColor ? node.fill : 1.0f;
        const BlendRanges* ranges = rangesOf(node);
        source_.resize(width * kPixel);
        for (int r = 0; r < count; ++r) {
            const float* coverage = coverage_.at(node, y + r);
            colours_.fillRow(*node.fillColor, y + r, area_.left, width, source_.data());
            for (size_t x = 0; x < width; ++x)
                source_[x * kPixel + kAlpha] *= coverage[x] * blend.opacity;
            if (ranges)
                weighByRanges(*ranges, source_.data(), band + size_t(r) * width * kPixel, width,
                              kColours, true, quantum());
            if (alphaOut)
                for (size_t x = 0; x < width; ++x)
                    alphaOut[size_t(r) * width + x] = source_[x * kPixel + kAlpha];
            effects_.fillInterior(node, interior, fillOnColor, source_.data(), width, y + r,
                                  area_.left);
            blendLayer(node, blend.mode, source_.data(), band + size_t(r) * width * kPixel, width,
                       strength, blend.opacity);
        }
    }

    // The adjusted colours of the composite so far, weighed against it by
    // opacity and masks (unless `masked` is false: the caller weighs by them
    // later); coverage stays as it was.
    void compositeAdjustment(RenderNode& node, const Blend& blend, float* band, int32_t y,
                             int count, bool masked = true) {
        const size_t width = size_t(area_.width());
        // Unmasked, the caller weighs the result, by the ranges too.
        const BlendRanges* ranges = masked ? rangesOf(node) : nullptr;
        adjusted_.resize(width * kColours);
        source_.resize(width * kPixel);
        backdrop_.resize(width * kPixel);
        for (int r = 0; r < count; ++r) {
            float* row = band + size_t(r) * width * kPixel;
            const float* coverage = masked ? coverage_.at(node, y + r) : nullptr;
            for (size_t x = 0; x < width; ++x) {
                const float a = row[x * kPixel + kAlpha];
                for (size_t c = 0; c < kColours; ++c)
                    adjusted_[x * kColours + c] =
                        a > 0.0f ? std::min(1.0f, row[x * kPixel + c] / a) : 0.0f;
            }
            if constexpr (kColours == 4)
                node.adjustment->applyInks(adjusted_.data(), width);
            else
                node.adjustment->apply(adjusted_.data(), width);
            for (size_t x = 0; x < width; ++x) {
                const float a = row[x * kPixel + kAlpha];
                float* s = source_.data() + x * kPixel;
                float* b = backdrop_.data() + x * kPixel;
                for (size_t c = 0; c < kColours; ++c) {
                    s[c] = adjusted_[x * kColours + c];
                    b[c] = a > 0.0f ? row[x * kPixel + c] / a : 0.0f;
                }
                s[kAlpha] = (coverage ? coverage[x] : 1.0f) * blend.opacity * node.fill;
                b[kAlpha] = 1.0f;
            }
            if (ranges)
                weighByRanges(*ranges, source_.data(), backdrop_.data(), width, kColours, false,
                              quantum());
            // Blended over the opaque colours, then given back their coverage.
            blendPixels(blend.mode, source_.data(), backdrop_.data(), width, 1.0f, blend.opacity);
            for (size_t x = 0; x < width; ++x) {
                const float a = row[x * kPixel + kAlpha];
                for (size_t c = 0; c < kColours; ++c)
                    row[x * kPixel + c] = backdrop_[x * kPixel + c] * a;
            }
        }
    }

    // A row of a layer's samples into source_, its coverage under `opacity`.
    template <typename Sample>
    void takePixels(const Sample* pixels, size_t columns, float opacity) {
        // Decided once a row: a choice per sample keeps the loop from being
        // vectorised, and its speed then hangs on where the code happens to lie.
        if (const LinearLight* linear = colours_.linear())
            takePixels(pixels, columns, opacity, [linear](Sample v) { return linear->decode(v); });
        else
            takePixels(pixels, columns, opacity, [](Sample v) { return unit(v); });
    }

    template <typename Sample, typename Decode>
    void takePixels(const Sample* pixels, size_t columns, float opacity, Decode decode) {
        float* out = source_.data();
        for (size_t x = 0; x < columns; ++x) {
            for (size_t c = 0; c < kColours; ++c)
                out[x * kPixel + c] = decode(pixels[x * kPixel + c]);
            out[x * kPixel + kAlpha] = unit(pixels[x * kPixel + kAlpha]) * opacity;
        }
    }

    bool wide() const { return samples_ == RowSamples::Sixteen; }

    // A sample's step in 8-bit terms, to which "blend if" rounds the composite.
    float quantum() const { return wide() ? 1.0f / 257.0f : 1.0f; }

    const BlendRanges* rangesOf(const RenderNode& node) { return ranges_.of(node.record); }

    void compositePixels(RenderNode& node, const Blend& blend, float* band, int32_t y, int count,
                         float* alphaOut) {
        int32_t first = 0, last = 0;
        if (!layerRowsFor(node, y, count, first, last))
            return;
        const int64_t layerLeft = node.layer->left;
        const int64_t layerWidth = node.rows->width();
        const int64_t from = std::max<int64_t>(area_.left, layerLeft);
        const int64_t to = std::min<int64_t>(area_.right, layerLeft + layerWidth);
        if (from >= to)
            return;
        const size_t columns = size_t(to - from);
        const size_t width = size_t(area_.width());
        const bool interior = blend.interior && node.effects.within();
        const bool fillOnColor = !interior && fillScalesBlendedColor(blend.mode);
        const float strength = fillOnColor ? node.fill : 1.0f;
        const BlendRanges* ranges = rangesOf(node);
        source_.resize(columns * kPixel);
        for (int32_t row = first; row < last; ++row) {
            const size_t offset = size_t(row - first) * size_t(layerWidth) * kPixel +
                                  size_t(from - layerLeft) * kPixel;
            if (wide())
                takePixels(node.pixels.data() + offset, columns, blend.opacity);
            else
                takePixels(reinterpret_cast<const uint8_t*>(node.pixels.data()) + offset, columns,
                           blend.opacity);
            // The vector mask covers the layer's bounds, from its left column.
            if (const uint8_t* vector = vectorRowAt(node, row))
                for (size_t x = 0; x < columns; ++x)
                    source_[x * kPixel + kAlpha] *= unit(vector[size_t(from - layerLeft) + x]);
            float* target = band + (size_t(row - y) * width + size_t(from - area_.left)) * kPixel;
            if (ranges)
                weighByRanges(*ranges, source_.data(), target, columns, kColours, true, quantum());
            if (alphaOut) {
                float* alpha = alphaOut + size_t(row - y) * width + size_t(from - area_.left);
                for (size_t x = 0; x < columns; ++x)
                    alpha[x] = source_[x * kPixel + kAlpha];
            }
            effects_.fillInterior(node, interior, fillOnColor, source_.data(), columns, row,
                                  int32_t(from));
            blendLayer(node, blend.mode, source_.data(), target, columns, strength, blend.opacity);
        }
        closeFinished(node);
    }

    void compositeGroup(RenderNode& node, const Blend& blend, float* band, int32_t y, int count,
                        size_t depth, float* alphaOut) {
        const size_t floats = size_t(area_.width()) * size_t(count) * kPixel;
        if (blend.mode == BlendMode::PassThrough) {
            if (blend.opacity >= 1.0f && node.throughFill >= 1.0f && !node.mask && !node.realMask &&
                !node.vector && !node.clip && !rangesOf(node) &&
                std::none_of(node.children.begin(), node.children.end(), knocksOut))
                return compositeLevel(node.children, band, nullptr, y, count, depth, alphaOut);
            // The layers blend into the backdrop itself; opacity and mask then
            // weigh the result against the backdrop as it was.
            std::vector<float>& through = scratch(depth, floats);
            std::copy(band, band + floats, through.begin());
            paintBackground(node, through.data(), y, count);
            std::vector<float> childAlpha(alphaOut ? floats / kPixel : 0);
            compositeLevel(node.children, through.data(), band, y, count, depth + 1,
                           alphaOut ? childAlpha.data() : nullptr);
            if (node.throughFill < 1.0f)
                weighFillAgainstIsolated(node, band, through.data(), y, count, depth);
            mixInto(through.data(), band, count, node, blend.opacity, y,
                    alphaOut ? childAlpha.data() : nullptr, alphaOut);
            return;
        }
        std::vector<float>& isolated = scratch(depth, floats);
        std::fill(isolated.begin(), isolated.begin() + ptrdiff_t(floats), 0.0f);
        paintBackground(node, isolated.data(), y, count);
        compositeLevel(node.children, isolated.data(), nullptr, y, count, depth + 1);
        blendBuffer(isolated.data(), band, count, blend.mode, blend.opacity, &node, y, alphaOut);
    }

    // A pass-through group's fill opacity f, as the editor's pictures show
    // it: of its layers blended into the backdrop B (giving T) and the same
    // layers composed apart (giving G, laid over B), the group shows
    // (1 - f) * lerp(B, T, f) + f * lerp(B, G over B, f). Where its layers
    // blend as normal the two agree; where a mode keeps the backdrop, a
    // trace of the layers shows all the same.
    void weighFillAgainstIsolated(RenderNode& node, const float* backdrop, float* through,
                                  int32_t y, int count, size_t depth) {
        const size_t floats = size_t(area_.width()) * size_t(count) * kPixel;
        std::vector<float> isolated(floats, 0.0f);  // rare: no scratch kept for it
        paintBackground(node, isolated.data(), y, count);
        compositeLevel(node.isolatedChildren, isolated.data(), nullptr, y, count, depth + 1);
        const float f = node.throughFill;
        for (size_t i = 0; i < floats; i += kPixel) {
            const float* b = backdrop + i;
            const float* g = isolated.data() + i;
            float* t = through + i;
            for (size_t c = 0; c < kPixel; ++c) {
                const float blended = b[c] + f * (t[c] - b[c]);
                const float over = g[c] + b[c] * (1.0f - g[kAlpha]);
                const float apart = b[c] + f * (over - b[c]);
                t[c] = blended + f * (apart - blended);
            }
        }
    }

    // Lays a premultiplied buffer over the band with a mode, an opacity and
    // the masks of `masked`, when given.
    void blendBuffer(const float* buffer, float* band, int count, BlendMode mode, float opacity,
                     RenderNode* masked, int32_t y, float* alphaOut = nullptr) {
        const size_t width = size_t(area_.width());
        const BlendRanges* ranges = masked ? rangesOf(*masked) : nullptr;
        source_.resize(width * kPixel);
        for (int r = 0; r < count; ++r) {
            const float* from = buffer + size_t(r) * width * kPixel;
            const float* coverage = masked ? coverage_.at(*masked, y + r) : nullptr;
            for (size_t x = 0; x < width; ++x) {
                const float a = from[x * kPixel + kAlpha];
                float* s = source_.data() + x * kPixel;
                if (a <= 0.0f) {
                    std::fill(s, s + kPixel, 0.0f);
                    continue;
                }
                for (size_t c = 0; c < kColours; ++c)
                    s[c] = from[x * kPixel + c] / a;
                s[kAlpha] = a * opacity * (coverage ? coverage[x] : 1.0f);
            }
            if (ranges)
                weighByRanges(*ranges, source_.data(), band + size_t(r) * width * kPixel, width,
                              kColours, true, quantum());
            if (alphaOut)
                for (size_t x = 0; x < width; ++x)
                    alphaOut[size_t(r) * width + x] = source_[x * kPixel + kAlpha];
            blendPixels(mode, source_.data(), band + size_t(r) * width * kPixel, width, 1.0f,
                        opacity);
        }
    }

    // band = band + (result - band) * opacity * masks, premultiplied; the
    // coverage `resultAlpha` adds, so weighed, goes to `alphaOut` when asked.
    void mixInto(const float* result, float* band, int count, RenderNode& node, float opacity,
                 int32_t y, const float* resultAlpha = nullptr, float* alphaOut = nullptr) {
        const size_t width = size_t(area_.width());
        const BlendRanges* ranges = rangesOf(node);
        for (int r = 0; r < count; ++r) {
            const float* coverage = coverage_.at(node, y + r);
            const float* from = result + size_t(r) * width * kPixel;
            float* to = band + size_t(r) * width * kPixel;
            if (ranges) {
                rangeWeight_.resize(width);
                rangeWeights(*ranges, from, to, width, kColours, quantum(), rangeWeight_.data());
            }
            for (size_t x = 0; x < width; ++x) {
                const float k = opacity * coverage[x] * (ranges ? rangeWeight_[x] : 1.0f);
                for (size_t c = 0; c < kPixel; ++c)
                    to[x * kPixel + c] += (from[x * kPixel + c] - to[x * kPixel + c]) * k;
                if (alphaOut)
                    alphaOut[size_t(r) * width + x] = resultAlpha[size_t(r) * width + x] * k;
            }
        }
    }

    // A layer's row blended, the channels it leaves out keeping the
    // backdrop's colour.
    void blendLayer(const RenderNode& node, BlendMode mode, const float* source, float* backdrop,
                    size_t count, float blendStrength, float opacity) {
        const uint32_t restricted =
            node.record ? node.record->restrictedChannels & ((1u << kColours) - 1) : 0;
        if (!restricted)
            return blendPixels(mode, source, backdrop, count, blendStrength, opacity);
        kept_.assign(backdrop, backdrop + count * kPixel);
        blendPixels(mode, source, backdrop, count, blendStrength, opacity);
        for (size_t x = 0; x < count; ++x) {
            const float* before = kept_.data() + x * kPixel;
            float* after = backdrop + x * kPixel;
            for (size_t c = 0; c < kColours; ++c)
                if (restricted & (1u << c))
                    after[c] =
                        before[kAlpha] > 0.0f ? before[c] / before[kAlpha] * after[kAlpha] : 0.0f;
        }
    }

    void blendPixels(BlendMode mode, const float* source, float* backdrop, size_t count,
                     float blendStrength = 1.0f, float opacity = 1.0f) const {
        blendRow(mode, source, backdrop, count, blendStrength, opacity, kColours);
    }

    const Document& doc_;
    const DocumentData& data_;
    const RenderTreeBuilder tree_{data_, kColours == 4};
    RowSamples samples_ = RowSamples::Eight;
    Rect area_;
    Coverage coverage_{area_};
    OutputColours colours_{data_, uint32_t(area_.width()), kColours == 4};
    EffectPainter<kColours> effects_{area_, colours_};
    std::function<void()> checkpoint_;
    std::vector<RenderNode> root_;
    RecordRanges ranges_{data_};
    std::deque<std::vector<float>> scratch_;  // a band per level; deque: references stay valid
    std::vector<float> source_, adjusted_, backdrop_, knockoutAlpha_, kept_, rangeWeight_;
    int next_ = 0;
};

}  // namespace

std::unique_ptr<LayerRows> renderRows(const Document& doc, const RenderScope& scope) {
    // A CMYK document blends in its inks, as the editor blends it.
    const DocumentData& data = doc.data();
    if (data.mode == ColorMode::CMYK && rendersFromLayers(data))
        return std::make_unique<Renderer<4>>(doc, scope);
    return std::make_unique<Renderer<3>>(doc, scope);
}

}  // namespace psd
