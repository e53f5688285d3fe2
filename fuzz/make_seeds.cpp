// Writes the fuzzer's seed corpus: small documents of our own covering every
// compression, both depths and colour modes the writer makes, groups, masks
// and a layer without pixels.
#include "psd/psd_writer.h"

#include <cstdio>
#include <string>

namespace {

psd::WriteLayer Layer(std::string name, int left, int top, int width, int height, int channels,
                      int depth) {
    psd::WriteLayer layer;
    layer.name = std::move(name);
    layer.left = left;
    layer.top = top;
    layer.width = width;
    layer.height = height;
    const size_t samples = size_t(width) * height * channels;
    if (depth == 16) {
        layer.pixels16.resize(samples);
        for (size_t i = 0; i < samples; ++i)
            layer.pixels16[i] = uint16_t(i * 2654435761u >> 16);
    } else {
        layer.pixels.resize(samples);
        for (size_t i = 0; i < samples; ++i)
            layer.pixels[i] = uint8_t((i * 37) ^ (i >> 3));
    }
    return layer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    using C = psd::Compression;
    using M = psd::ColorMode;
    int n = 0;
    for (C compression : {C::Raw, C::Rle, C::Zip})
        for (M mode : {M::RGB, M::CMYK})
            for (int depth : {8, 16}) {
                const int channels = mode == M::RGB ? 4 : 5;
                psd::WriteLayer group;
                group.name = "Group";
                group.isGroup = true;
                group.children = {Layer("Inner", 1, 1, 5, 3, channels, depth),
                                  psd::WriteLayer{.name = "Empty"}};
                psd::WriteLayer masked = Layer("Masked", -2, 2, 6, 6, channels, depth);
                masked.hasMask = true;
                masked.mask = {.left = 0, .top = 2, .width = 4, .height = 4};
                if (depth == 16)
                    masked.mask.values16.assign(16, 40000);
                else
                    masked.mask.values.assign(16, 128);
                psd::WriteOptions options;
                options.compression = compression;
                options.mode = mode;
                options.depth = depth;
                const std::string path = dir + "/seed-" + std::to_string(++n) + ".psd";
                psd::writeDocument(path, 8, 8,
                                   {group, masked, Layer("Base", 0, 0, 8, 8, channels, depth)},
                                   options);
            }
    return 0;
}
