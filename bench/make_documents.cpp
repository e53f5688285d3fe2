// bench-make-documents <folder>: writes the benchmark's documents into folder.
// bench-make-documents --huge <folder>: writes huge_20k.psb there instead.
//
//   poster_4k.psd    4000 x 4000 RGB, 8 bit, RLE, 22 pixel layers in nested groups
//   painting_16.psd  2400 x 2400 RGB, 16 bit, ZIP
//   print_cmyk.psd   2400 x 2400 CMYK, 8 bit, RLE
//   assets_4k.psd    4096 x 4096 RGB, 8 bit, RLE: 40 sprites, panels and shadows as a game
//                    or an interface has them, each mostly transparent
//   effects_4k.psd   4000 x 4000 RGB, 8 bit, RLE: 20 fill layers with vector masks and
//                    20 pixel layers, each with a drop shadow, an outer glow, a bevel,
//                    a stroke and on half of them satin
//   huge_20k.psb     20000 x 16000 RGB, 8 bit: a flat colour (RLE), a smooth gradient (ZIP)
//                    and noise (RLE), each over the whole canvas; 1.2 GiB of file
//
// Every pixel comes from bench/art.h and is painted row by row as the writer asks,
// so memory stays at a few rows however large the documents are.
#include "bench/art.h"
#include "bench/effect_blocks.h"
#include "bench/tagged_blocks.h"
#include "psd/write/writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Art;
using bench::Rgb;
using Kind = bench::Art::Kind;

// A layer as the documents below describe it; a group when `children` is not empty.
struct Part {
    std::string name;
    Kind kind = Kind::Gradient;
    int left = 0, top = 0, width = 0, height = 0;
    Rgb from, to;
    bool raggedTop = false;
    std::vector<Part> children;
    float corner = 0;  // Kind::Fill
    // Tagged blocks the writer does not make, added to the layer's record afterwards.
    std::vector<bench::TaggedBlock> blocks;
};

Part layer(std::string name, Kind kind, int left, int top, int width, int height, Rgb from, Rgb to,
           bool raggedTop = false) {
    return Part{std::move(name), kind, left, top, width, height, from, to, raggedTop, {}, 0, {}};
}

Part group(std::string name, std::vector<Part> children) {
    Part part;
    part.name = std::move(name);
    part.children = std::move(children);
    return part;
}

// Ink amounts from RGB with half the grey taken by black.
void toCmyka(const uint8_t* rgba, uint8_t* cmyka, int width) {
    for (int x = 0; x < width; ++x, rgba += 4, cmyka += 5) {
        const int c = 255 - rgba[0], m = 255 - rgba[1], y = 255 - rgba[2];
        const int k = std::min({c, m, y}) / 2;
        cmyka[0] = uint8_t(c - k);
        cmyka[1] = uint8_t(m - k);
        cmyka[2] = uint8_t(y - k);
        cmyka[3] = uint8_t(k);
        cmyka[4] = rgba[3];
    }
}

// 16-bit samples with low bits of their own, as a 16-bit painting has; alpha stays exact.
void to16(const uint8_t* rgba, uint16_t* out, int width, int y) {
    for (int i = 0; i < width * 4; ++i) {
        const int wide = rgba[i] * 257;
        const int low = ((i * 7919 + y * 104729) >> 3) % 193 - 96;
        out[i] = uint16_t((i & 3) == 3 ? wide : std::clamp(wide + low, 0, 65535));
    }
}

psd::RowSource rowsOf(const Art& art, const psd::WriteOptions& options) {
    auto scratch = std::make_shared<std::vector<uint8_t>>(size_t(art.width) * 4);
    if (options.mode == psd::ColorMode::CMYK)
        return [art, scratch](int32_t y, psd::RowBuffer row) {
            bench::paintRow(art, y, scratch->data());
            toCmyka(scratch->data(), row.samples8.data(), art.width);
        };
    if (options.depth == 16)
        return [art, scratch](int32_t y, psd::RowBuffer row) {
            bench::paintRow(art, y, scratch->data());
            to16(scratch->data(), row.samples16.data(), art.width, y);
        };
    return [art](int32_t y, psd::RowBuffer row) { bench::paintRow(art, y, row.samples8.data()); };
}

std::vector<psd::WriteLayer> layersOf(const std::vector<Part>& parts,
                                      const psd::WriteOptions& options, uint32_t& seed) {
    std::vector<psd::WriteLayer> layers;
    for (const Part& part : parts) {
        psd::WriteLayer out;
        out.name = part.name;
        if (!part.children.empty()) {
            out.isGroup = true;
            out.children = layersOf(part.children, options, seed);
        } else {
            out.left = part.left;
            out.top = part.top;
            out.width = part.width;
            out.height = part.height;
            Art art = bench::makeArt(part.kind, ++seed, part.width, part.height, part.from, part.to,
                                     part.raggedTop);
            art.corner = part.corner;
            out.rows = rowsOf(art, options);
        }
        layers.push_back(std::move(out));
    }
    return layers;
}

constexpr Rgb kNight{18, 24, 60}, kDusk{236, 140, 96}, kSky{120, 170, 230}, kCloud{250, 248, 244},
    kGrass{58, 110, 40}, kSoil{120, 86, 52}, kStone{140, 138, 130}, kShade{30, 32, 40},
    kGold{250, 200, 90}, kRed{200, 50, 40}, kPaper{236, 228, 210}, kInk{40, 40, 48};

// The large one: 22 pixel layers, eight of them full-canvas, four levels of groups.
std::vector<Part> posterParts() {
    const int s = 4000;
    return {
        layer("Vignette", Kind::Glow, 0, 0, s, s, kShade, kNight),
        layer("Title glow", Kind::Glow, 800, 300, 2400, 900, kGold, kDusk),
        group(
            "Foreground",
            {layer("Leaves", Kind::Shapes, 0, 0, s, s, kGrass, kGold),
             layer("Rocks", Kind::Shapes, 700, 2500, 2600, 1400, kStone, kShade),
             group("Figures", {layer("Figure A", Kind::Shapes, 900, 1900, 900, 1600, kRed, kShade),
                               layer("Figure B", Kind::Shapes, 2100, 2100, 700, 1400, kSky, kInk),
                               layer("Shadow", Kind::Glow, 1000, 3300, 1800, 500, kShade, kInk)}),
             layer("Grass", Kind::Terrain, 0, 2800, s, 1200, kGrass, kSoil, true)}),
        group("Midground",
              {layer("Hills near", Kind::Terrain, 0, 2000, s, 1800, kGrass, kShade, true),
               layer("Hills far", Kind::Terrain, 0, 1500, s, 1600, kSky, kGrass, true),
               group("Town", {layer("Windows", Kind::Shapes, 1100, 1700, 1800, 900, kGold, kDusk),
                              layer("Houses", Kind::Shapes, 1100, 1700, 1800, 900, kSoil, kStone),
                              group("Chimneys", {layer("Smoke", Kind::Clouds, 1600, 700, 800, 1200,
                                                       kCloud, kStone)})}),
               layer("Mist", Kind::Clouds, 0, 0, s, s, kCloud, kSky)}),
        group("Sky", {layer("Birds", Kind::Shapes, 2400, 500, 1200, 600, kInk, kShade),
                      layer("Clouds high", Kind::Clouds, 0, 0, s, s, kCloud, kSky),
                      layer("Clouds low", Kind::Clouds, 0, 900, s, 1500, kCloud, kDusk),
                      layer("Sun", Kind::Glow, 2600, 300, 1200, 1200, kGold, kDusk),
                      layer("Sky gradient", Kind::Gradient, 0, 0, s, s, kNight, kDusk)}),
        layer("Colour grade", Kind::Clouds, 0, 0, s, s, kDusk, kNight),
        layer("Paper texture", Kind::Terrain, 0, 0, s, s, kPaper, kStone),
        layer("Background", Kind::Gradient, 0, 0, s, s, kSky, kPaper),
    };
}

std::vector<Part> paintingParts() {
    const int s = 2400;
    return {
        layer("Highlights", Kind::Glow, 600, 400, 1200, 1200, kCloud, kGold),
        group("Subject",
              {layer("Petals", Kind::Shapes, 300, 300, 1800, 1800, kRed, kGold),
               layer("Stems", Kind::Terrain, 200, 1200, 2000, 1200, kGrass, kShade, true)}),
        layer("Haze", Kind::Clouds, 0, 0, s, s, kCloud, kSky),
        layer("Canvas", Kind::Terrain, 0, 0, s, s, kPaper, kStone),
        layer("Underpainting", Kind::Gradient, 0, 0, s, s, kSoil, kDusk),
    };
}

std::vector<Part> printParts() {
    const int s = 2400;
    return {
        group("Type", {layer("Headline", Kind::Shapes, 200, 150, 2000, 500, kInk, kRed),
                       layer("Rule", Kind::Glow, 200, 700, 2000, 120, kRed, kInk)}),
        group("Photo", {layer("Sky", Kind::Clouds, 0, 800, s, 900, kSky, kCloud),
                        layer("Land", Kind::Terrain, 0, 1100, s, 1300, kGrass, kSoil, true)}),
        layer("Stock", Kind::Terrain, 0, 0, s, s, kPaper, kStone),
        layer("Background", Kind::Gradient, 0, 0, s, s, kPaper, kSky),
    };
}

// Where the asset document's layers go: placed and sized from a hash of
// their number, so the document is the same at every run.
uint32_t assetHash(uint32_t i, uint32_t k) {
    uint32_t h = i * 0x9e3779b1u ^ (k + 0x7f4a7c15u) * 0x85ebca77u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

int assetSpan(uint32_t i, uint32_t k, int least, int most) {
    return least + int(assetHash(i, k) % uint32_t(most - least + 1));
}

Part assetLayer(const std::string& name, Kind kind, uint32_t i, int least, int most, Rgb from,
                Rgb to) {
    const int s = 4096;
    const int width = assetSpan(i, 1, least, most);
    const int height =
        kind == Kind::Sprite ? assetSpan(i, 2, least, most) : assetSpan(i, 2, least / 2, most / 2);
    return layer(name, kind, assetSpan(i, 3, 0, s - width), assetSpan(i, 4, 0, s - height), width,
                 height, from, to);
}

// Sprites of 64-512 px, interface panels, soft shadows.
std::vector<Part> assetParts() {
    const Rgb colours[] = {kRed, kGold, kGrass, kSky, kStone, kSoil, kInk, kDusk, kCloud, kNight};
    std::vector<Part> sprites, panels, shadows;
    for (uint32_t i = 0; i < 30; ++i)
        sprites.push_back(assetLayer("Sprite " + std::to_string(i + 1), Kind::Sprite, i, 64, 512,
                                     colours[i % 10], colours[(i * 3 + 1) % 10]));
    for (uint32_t i = 30; i < 36; ++i)
        panels.push_back(assetLayer("Panel " + std::to_string(i - 29), Kind::Panel, i, 300, 1000,
                                    colours[i % 10], colours[(i + 4) % 10]));
    for (uint32_t i = 36; i < 40; ++i)
        shadows.push_back(assetLayer("Shadow " + std::to_string(i - 35), Kind::Shadow, i, 200, 600,
                                     kShade, kShade));
    return {group("Characters", sprites), group("Interface", panels), group("Shadows", shadows)};
}

// 20 fill layers (rectangles and rounded rectangles, with their vector masks)
// and 20 pixel layers (soft blobs and crisp sprites) taking turns, placed
// from a hash of their number as the asset document's are, 60 px clear of
// the edges where their effects reach; every one with the same effects, on
// every other pair satin too.
std::vector<Part> effectsParts() {
    const int s = 4000, margin = 60;
    const Rgb colours[] = {kRed, kGold, kGrass, kSky, kStone, kSoil, kInk, kDusk, kCloud, kNight};
    std::vector<Part> parts;
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t n = 100 + i;  // other places than the asset document's
        const int width = assetSpan(n, 1, 240, 720), height = assetSpan(n, 2, 240, 720);
        const int left = assetSpan(n, 3, margin, s - margin - width);
        const int top = assetSpan(n, 4, margin, s - margin - height);
        const Rgb own = colours[i % 10], other = colours[(i * 3 + 1) % 10];
        const std::string number = std::to_string(i / 2 + 1);
        Part part;
        if (i % 2 == 0) {
            part = layer("Shape " + number, Kind::Fill, left, top, width, height, own, own);
            if ((i / 4) % 2 == 0)
                part.corner = float(assetSpan(n, 5, 16, std::min(width, height) / 2));
            part.blocks = {
                bench::solidColourBlock(own),
                bench::roundedRectangleMask(left, top, width, height, part.corner, s, s)};
        } else {
            part = layer("Pixels " + number, (i / 2) % 2 == 0 ? Kind::Shapes : Kind::Sprite, left,
                         top, width, height, own, other);
        }
        bench::Effects effects;
        effects.shadow = kShade;
        effects.glow = kGold;
        effects.stroke = colours[(i * 7 + 3) % 10];
        effects.satin = kInk;
        effects.shadowContour = (i / 8) % 2 == 0 ? bench::Contour::Cone : bench::Contour::HalfRound;
        effects.withSatin = (i / 2) % 2 == 0;
        part.blocks.push_back(bench::effectsBlock(effects));
        parts.push_back(std::move(part));
    }
    return parts;
}

int countPixelLayers(const std::vector<Part>& parts) {
    int n = 0;
    for (const Part& p : parts)
        n += p.children.empty() ? 1 : countPixelLayers(p.children);
    return n;
}

// Each record's tagged blocks in the order the writer stores the records:
// bottom-most first, a group's end marker, its layers, then the group.
void recordBlocks(const std::vector<Part>& parts,
                  std::vector<std::vector<bench::TaggedBlock>>& out) {
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it->children.empty()) {
            out.push_back(it->blocks);
            continue;
        }
        out.emplace_back();
        recordBlocks(it->children, out);
        out.push_back(it->blocks);
    }
}

void write(const std::string& folder, const std::string& name, int size,
           const std::vector<Part>& parts, const psd::WriteOptions& options) {
    const std::string path = folder + "/" + name;
    uint32_t seed = 0x5eed0000u;
    std::vector<std::vector<bench::TaggedBlock>> blocks;
    recordBlocks(parts, blocks);
    const bool added = std::any_of(blocks.begin(), blocks.end(),
                                   [](const auto& record) { return !record.empty(); });
    // The writer's file first, then the same with the blocks in its records.
    const std::string written = added ? path + ".plain" : path;
    psd::writeDocument(written, size, size, layersOf(parts, options, seed), options);
    if (added) {
        try {
            bench::addTaggedBlocks(written, path, blocks);
        } catch (...) {
            std::remove(written.c_str());
            throw;
        }
        std::remove(written.c_str());
    }
    std::printf("wrote %s (%d x %d, %d pixel layers)\n", path.c_str(), size, size,
                countPixelLayers(parts));
}

// The huge document's layers, painted from the row number alone: no state,
// as the writer asks for each row once for every channel.
constexpr int kHugeWidth = 20000, kHugeHeight = 16000;

psd::WriteLayer hugeLayer(std::string name, psd::RowSource rows,
                          psd::Compression compression = psd::Compression::Rle) {
    psd::WriteLayer layer;
    layer.name = std::move(name);
    layer.width = kHugeWidth;
    layer.height = kHugeHeight;
    layer.rows = std::move(rows);
    layer.compression = compression;
    return layer;
}

void paintFlat(int32_t, psd::RowBuffer row) {
    for (size_t i = 0; i < row.samples8.size(); i += 4) {
        row.samples8[i] = 236;
        row.samples8[i + 1] = 140;
        row.samples8[i + 2] = 96;
        row.samples8[i + 3] = 255;
    }
}

void paintSmoothGradient(int32_t y, psd::RowBuffer row) {
    const uint8_t green = uint8_t(y * 255 / (kHugeHeight - 1));
    for (int x = 0; x < kHugeWidth; ++x) {
        uint8_t* pixel = row.samples8.data() + size_t(x) * 4;
        pixel[0] = uint8_t(x * 255 / (kHugeWidth - 1));
        pixel[1] = green;
        pixel[2] = uint8_t(255 - pixel[0] / 2);
        pixel[3] = 255;
    }
}

// Eight bytes of noise per step of a 64-bit hash: nothing for RLE to shorten.
void paintNoise(int32_t y, psd::RowBuffer row) {
    uint64_t state = 0x9e3779b97f4a7c15ull * uint64_t(y + 1);
    for (size_t i = 0; i < row.samples8.size(); i += 8) {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        std::memcpy(row.samples8.data() + i, &z, std::min<size_t>(8, row.samples8.size() - i));
    }
}

void writeHuge(const std::string& folder) {
    const std::string path = folder + "/huge_20k.psb";
    psd::WriteOptions options;
    options.psb = true;
    psd::writeDocument(path, kHugeWidth, kHugeHeight,
                       {hugeLayer("Flat", paintFlat),
                        hugeLayer("Gradient", paintSmoothGradient, psd::Compression::Zip),
                        hugeLayer("Noise", paintNoise)},
                       options);
    std::printf("wrote %s (%d x %d, 3 pixel layers)\n", path.c_str(), kHugeWidth, kHugeHeight);
}

}  // namespace

int main(int argc, char** argv) {
    const bool huge = argc == 3 && std::string(argv[1]) == "--huge";
    if (argc != 2 && !huge) {
        std::fprintf(stderr, "usage: %s [--huge] <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[argc - 1];
    using Options = psd::WriteOptions;
    try {
        if (huge) {
            writeHuge(folder);
            return 0;
        }
        write(folder, "poster_4k.psd", 4000, posterParts(), Options{});
        write(folder, "painting_16.psd", 2400, paintingParts(),
              Options{.compression = psd::Compression::Zip, .depth = 16});
        write(folder, "print_cmyk.psd", 2400, printParts(), Options{.mode = psd::ColorMode::CMYK});
        write(folder, "assets_4k.psd", 4096, assetParts(), Options{});
        write(folder, "effects_4k.psd", 4000, effectsParts(), Options{});
    } catch (const psd::WriteError& e) {
        std::fprintf(stderr, "bench-make-documents: %s\n", e.what());
        return 1;
    }
    return 0;
}
