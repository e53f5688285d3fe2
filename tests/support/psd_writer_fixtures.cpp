#include "tests/support/psd_writer_fixtures.h"

#include <utility>

namespace psd::fixtures {

uint32_t patternSample(int32_t x, int32_t y, int channel, uint32_t seed, uint32_t max) {
    const int32_t phase = x % 300;
    if (phase >= 20 && phase < 160) {
        const uint32_t level = (seed * 37 + channel * 91 + (y / 3) * 13) % 256;
        return max == 255 ? level : level * 257;
    }
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(channel) * 83492791u ^ seed * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h % (max + 1);
}

int fixtureSamplesPerPixel(const WriteOptions& options) {
    return options.mode == ColorMode::CMYK ? 5 : 4;
}

WriteLayer solidLayer(std::string name, int32_t left, int32_t top, int32_t width, int32_t height,
                      std::array<uint8_t, 4> rgba) {
    WriteLayer layer;
    layer.name = std::move(name);
    layer.left = left;
    layer.top = top;
    layer.width = width;
    layer.height = height;
    layer.pixels.reserve(static_cast<size_t>(width) * height * 4);
    for (int64_t i = 0; i < int64_t{width} * height; ++i)
        layer.pixels.insert(layer.pixels.end(), rgba.begin(), rgba.end());
    return layer;
}

WriteLayer streamedNoiseLayer(std::string name, int32_t width, int32_t height) {
    WriteLayer layer;
    layer.name = std::move(name);
    layer.width = width;
    layer.height = height;
    layer.rows = [width](int32_t y, RowBuffer row) {
        uint8_t* out = row.samples8.data();
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = uint8_t(x * 7 + y);
            out[1] = uint8_t(x * 3 + y * 5);
            out[2] = uint8_t(x ^ y);
            out[3] = uint8_t(128 + (x + y) % 128);
        }
    };
    return layer;
}

WriteLayer patternLayer(std::string name, int32_t left, int32_t top, int32_t width, int32_t height,
                        const WriteOptions& options, uint32_t seed) {
    WriteLayer layer;
    layer.name = std::move(name);
    layer.left = left;
    layer.top = top;
    layer.width = width;
    layer.height = height;
    const int spp = fixtureSamplesPerPixel(options);
    const uint32_t max = options.depth == 8 ? 255 : 65535;
    const size_t count = static_cast<size_t>(width) * height * spp;
    if (options.depth == 8)
        layer.pixels.reserve(count);
    else
        layer.pixels16.reserve(count);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < spp; ++c) {
                const uint32_t v = patternSample(x, y, c, seed, max);
                if (options.depth == 8)
                    layer.pixels.push_back(static_cast<uint8_t>(v));
                else
                    layer.pixels16.push_back(static_cast<uint16_t>(v));
            }
    return layer;
}

WriteLayer group(std::string name, std::vector<WriteLayer> children, bool open) {
    WriteLayer layer;
    layer.name = std::move(name);
    layer.isGroup = true;
    layer.isOpen = open;
    layer.children = std::move(children);
    return layer;
}

WriteMask rampMask(int32_t left, int32_t top, int32_t width, int32_t height,
                   const WriteOptions& options, uint8_t defaultColor) {
    WriteMask mask;
    mask.left = left;
    mask.top = top;
    mask.width = width;
    mask.height = height;
    mask.defaultColor = defaultColor;
    const uint32_t max = options.depth == 8 ? 255 : 65535;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v =
                width > 1 ? static_cast<uint32_t>(uint64_t{max} * x / (width - 1)) : max;
            if (options.depth == 8)
                mask.values.push_back(static_cast<uint8_t>(v));
            else
                mask.values16.push_back(static_cast<uint16_t>(v));
        }
    return mask;
}

std::string writeFixture(const std::string& path, int32_t width, int32_t height,
                         const std::vector<WriteLayer>& layers, const WriteOptions& options) {
    writeDocument(path, width, height, layers, options);
    return path;
}

}  // namespace psd::fixtures
