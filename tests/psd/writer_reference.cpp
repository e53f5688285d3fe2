#include "tests/psd/writer_reference.h"

#include "tests/psd/writer_readback.h"

#include <cmath>

namespace psd::writer_test {

namespace {

struct Canvas {
    int32_t width, height, colors;
    std::vector<double> values;  // colours then alpha per pixel, straight alpha

    Canvas(int32_t w, int32_t h, int32_t c)
        : width(w), height(h), colors(c), values(size_t(w) * h * (c + 1), 0.0) {}
    double* at(int32_t x, int32_t y) { return &values[(size_t(y) * width + x) * (colors + 1)]; }
};

void over(double* d, const double* color, double alpha, int colors) {
    const double below = d[colors] * (1.0 - alpha);
    const double out = alpha + below;
    if (out <= 0.0)
        return;
    for (int c = 0; c < colors; ++c)
        d[c] = (color[c] * alpha + d[c] * below) / out;
    d[colors] = out;
}

double maskAt(const WriteLayer& layer, const std::vector<uint32_t>& values, int32_t x, int32_t y,
              const WriteOptions& options) {
    if (!layer.hasMask || !layer.mask.enabled)
        return 1.0;
    const WriteMask& m = layer.mask;
    if (x < m.left || y < m.top || x >= m.left + m.width || y >= m.top + m.height)
        return m.defaultColor / 255.0;
    const double max = options.depth == 8 ? 255.0 : 65535.0;
    return values[size_t(y - m.top) * m.width + (x - m.left)] / max;
}

void compose(Canvas& dest, const std::vector<WriteLayer>& layers, const WriteOptions& options) {
    const double max = options.depth == 8 ? 255.0 : 65535.0;
    const int stride = dest.colors + 1;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const WriteLayer& layer = *it;
        if (!layer.visible)
            continue;
        const std::vector<uint32_t> mask = maskSamples(layer.mask, options);
        if (layer.isGroup) {
            Canvas group(dest.width, dest.height, dest.colors);
            compose(group, layer.children, options);
            for (int32_t y = 0; y < dest.height; ++y)
                for (int32_t x = 0; x < dest.width; ++x) {
                    const double* src = group.at(x, y);
                    over(dest.at(x, y), src,
                         src[dest.colors] * layer.opacity / 255.0 *
                             maskAt(layer, mask, x, y, options),
                         dest.colors);
                }
            continue;
        }
        const std::vector<uint32_t> samples = layerSamples(layer, options);
        for (int32_t ly = 0; ly < layer.height; ++ly)
            for (int32_t lx = 0; lx < layer.width; ++lx) {
                const int32_t x = layer.left + lx, y = layer.top + ly;
                if (x < 0 || y < 0 || x >= dest.width || y >= dest.height)
                    continue;
                double src[6];
                for (int c = 0; c < stride; ++c)
                    src[c] = samples[(size_t(ly) * layer.width + lx) * stride + c] / max;
                over(dest.at(x, y), src,
                     src[dest.colors] * layer.opacity / 255.0 * maskAt(layer, mask, x, y, options),
                     dest.colors);
            }
    }
}

}  // namespace

std::vector<uint32_t> referenceComposite(int32_t width, int32_t height,
                                         const std::vector<WriteLayer>& layers,
                                         const WriteOptions& options) {
    const bool cmyk = options.mode == ColorMode::CMYK;
    Canvas canvas(width, height, cmyk ? 4 : 3);
    compose(canvas, layers, options);
    const double max = options.depth == 8 ? 255.0 : 65535.0;
    const double background = cmyk ? 0.0 : 1.0;
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double* p = canvas.at(x, y);
            for (int c = 0; c < canvas.colors; ++c) {
                const double v = p[c] * p[canvas.colors] + background * (1.0 - p[canvas.colors]);
                out.push_back(static_cast<uint32_t>(std::lround(v * max)));
            }
        }
    return out;
}

}  // namespace psd::writer_test
