// Writes the documents tools/decode_rate times: one 4000x4000 layer each, in every
// combination of RLE and ZIP, 8 and 16 bit, RGB and CMYK. The picture is smooth
// gradients with noise and a transparent corner, so neither compression is trivial.
#include "psd/write/writer.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kSide = 4000;

psd::WriteLayer makeLayer(int channels, int depth) {
    psd::WriteLayer layer{.name = "Painted", .width = kSide, .height = kSide};
    layer.rows = [channels, depth](int32_t y, psd::RowBuffer row) {
        uint32_t noise = uint32_t(y) * 2654435761u;
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            for (int c = 0; c < channels; ++c) {
                uint32_t value;
                if (c == channels - 1)
                    value = (x + y < kSide / 2) ? 0 : 65535;  // alpha
                else
                    value = uint32_t((x * (c + 1) + y * (3 - c % 3)) * 65535ull / (3 * kSide)) +
                            (noise >> (24 + c) & 0x3F) * 40;
                value = value > 65535 ? 65535 : value;
                if (depth == 16)
                    row.samples16[size_t(x) * channels + c] = uint16_t(value);
                else
                    row.samples8[size_t(x) * channels + c] = uint8_t(value >> 8);
            }
        }
    };
    return layer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode-rate-documents DIR\n");
        return 2;
    }
    using C = psd::Compression;
    using M = psd::ColorMode;
    for (C compression : {C::Rle, C::Zip})
        for (M mode : {M::RGB, M::CMYK})
            for (int depth : {8, 16}) {
                psd::WriteOptions options;
                options.compression = compression;
                options.mode = mode;
                options.depth = depth;
                std::string name = std::string(mode == M::RGB ? "rgb" : "cmyk") +
                                   std::to_string(depth) +
                                   (compression == C::Rle ? "-rle" : "-zip") + ".psd";
                int channels = mode == M::RGB ? 4 : 5;
                psd::writeDocument(std::string(argv[1]) + "/" + name, kSide, kSide,
                                   {makeLayer(channels, depth)}, options);
                std::printf("%s\n", name.c_str());
            }
    return 0;
}
