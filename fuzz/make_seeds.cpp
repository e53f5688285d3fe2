// Writes the fuzzer's seed corpus: small documents of our own. The engine's writer
// gives every compression, both depths and the colour modes it makes, groups, masks
// and a layer without pixels; documents put together field by field give what the
// writer never makes: PSB, 'Lr16' blocks, the other colour modes and depths, type
// layers, a layer of every kind, smart objects with the files they place and
// layer comps.
#include "tests/psd/layer_comps_bytes.h"
#include "tests/psd/smart_object_bytes.h"
#include "tests/support/psd_builder.h"
#include "tests/support/psd_writer_fixtures.h"
#include "tests/support/type_block.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Writes 12 files: three compressions, two colour modes and two depths. The depth changes fastest,
// so seed-1 is raw RGB at 8 bits, seed-2 the same at 16 and seed-12 zipped CMYK at 16. A change in
// the order of the loops gives the numbers to other combinations.
void writeWithTheEngine(const std::string& dir) {
    using psd::fixtures::group;
    using psd::fixtures::patternLayer;
    using C = psd::Compression;
    using M = psd::ColorMode;
    int n = 0;
    for (C compression : {C::Raw, C::Rle, C::Zip})
        for (M mode : {M::RGB, M::CMYK})
            for (int depth : {8, 16}) {
                psd::WriteOptions options;
                options.compression = compression;
                options.mode = mode;
                options.depth = depth;
                // The position of -2 puts part of the layer outside the 8 by 8 canvas. Layers,
                // mask and document all take the same options, so that their samples agree in
                // depth and mode.
                psd::WriteLayer masked = patternLayer("Masked", -2, 2, 6, 6, options, 2);
                masked.hasMask = true;
                masked.mask = psd::fixtures::rampMask(0, 2, 4, 4, options);
                const std::string path = dir + "/seed-" + std::to_string(++n) + ".psd";
                psd::writeDocument(path, 8, 8,
                                   {group("Group", {patternLayer("Inner", 1, 1, 5, 3, options, 1),
                                                    psd::WriteLayer{.name = "Empty"}}),
                                    masked, patternLayer("Base", 0, 0, 8, 8, options, 3)},
                                   options);
            }
}

using namespace psd_builder;

// A PSB with groups two deep, an RLE channel, a mask and a Unicode name.
Document largeDocumentWithGroups() {
    // Layers are listed from the bottom up, and a group is enclosed by a divider below and its
    // group record above. The last records therefore close "inner" around "masked" first, then
    // "outer" around "rle" and "inner"; "bottom" stays outside both.
    Document doc;
    doc.psb = true;
    Layer rle = rgbLayer("rle");
    // Replaces only the data and keeps the channel's id. The true goes with psb, as row lengths in
    // a PSB take four bytes, not two.
    rle.channels[1].second = rleChannel({7, 7, 8, 9}, 2, true);
    Layer masked = rgbLayer("masked", 90, 128);
    masked.maskRecord = maskRecord(0, 1, 2, 2, 255, 0);
    // The mask covers two rows of one column, hence two samples.
    masked.channels.push_back({-2, rawChannel({255, 0})});
    masked.unicodeName = "masked and named";
    doc.layers = {rgbLayer("bottom"),      divider(),           rle, divider(), masked,
                  groupRecord("inner", 2), groupRecord("outer")};
    return doc;
}

Document sixteenBitInLr16() {
    Document doc;
    doc.depth = 16;
    Layer layer = rgbLayer("sixteen");
    // Each channel gets four big-endian samples, 0x1234, 0xFFFF, 0x0080 and 0x7F00, in place of
    // what rgbLayer stored.
    for (auto& [id, stored] : layer.channels)
        stored = rawChannel({0x12, 0x34, 0xFF, 0xFF, 0x00, 0x80, 0x7F, 0x00});
    doc.layers = {layer};
    doc.layersInLr16 = true;
    return doc;
}

// "Blend if": a layer hiding its dark values, a knockout layer's split
// slider on what lies beneath, and a group judged on what lies under it.
Document narrowedBlending(std::uint16_t depth) {
    Document doc;
    doc.depth = depth;
    doc.layersInLr16 = depth == 16;
    auto ranges = [](std::initializer_list<std::uint8_t> grey) {
        Bytes out(grey);
        for (int pair = 0; pair < 3; ++pair)
            append(out, {0, 0, 255, 255, 0, 0, 255, 255});
        return out;
    };
    auto sized = [depth](Layer layer) {
        if (depth == 16)
            for (auto& [id, stored] : layer.channels)
                stored = rawChannel({0x12, 0x34, 0xFF, 0xFF, 0x00, 0x80, 0x7F, 0x00});
        return layer;
    };
    Layer dark = sized(rgbLayer("dark", 40));
    dark.blendingRanges = ranges({100, 100, 255, 255, 0, 0, 255, 255});
    Layer split = sized(rgbLayer("split", 160, 200));
    split.blendingRanges = ranges({0, 0, 255, 255, 30, 120, 200, 250});
    split.blocks.push_back({"knko", {1, 0, 0, 0}});
    Layer group = groupRecord("judged");
    group.blendingRanges = ranges({0, 0, 160, 220, 0, 0, 90, 90});
    doc.layers = {sized(rgbLayer("bottom")), divider(), dark, split, group};
    return doc;
}

// One channel of one-bit pixels, its transparency one-bit too.
Document bitmapWithALayer() {
    Document doc;
    doc.mode = 0;
    doc.depth = 1;
    doc.channels = 1;
    doc.width = 10;
    Layer layer;
    // Must match the document's width of 10. Ten one-bit pixels fill two bytes with six bits to
    // spare, so each channel's four bytes are two rows; 0xF0, 0x00 sets the first four pixels of a
    // row.
    layer.right = 10;
    layer.channels = {{-1, rawChannel({0xF0, 0x00, 0x00, 0xC0})},
                      {0, rawChannel({0x80, 0x00, 0xFF, 0xC0})}};
    doc.layers = {layer};
    return doc;
}

Document indexedWithATransparentIndex() {
    Document doc;
    doc.mode = 2;
    doc.channels = 1;
    doc.colorModeData = Bytes(768, 0);
    // The table holds 256 values for each of the three components in turn, so colour 1 is 60, 130,
    // 200 and the rest stay 0.
    for (int c = 0; c < 3; ++c)
        doc.colorModeData[c * 256 + 1] = std::uint8_t(60 + 70 * c);
    doc.transparentIndex = 2;
    doc.merged = rleChannel({0, 1, 2, 3}, 2, false);
    return doc;
}

// A type layer of two paragraphs, two style runs, a line break and a character outside
// the Basic Multilingual Plane, in a box, turned a quarter and scaled.
Document typeLayer() {
    type_block::Text text;
    text.stored = u"Sky \U0001F3A8\x03line\rsecond\r";
    text.styles = {{7, "/Font 0 /FontSize 30.0 /FauxBold true"},
                   {12, "/FillColor << /Type 1 /Values [ 1.0 0.2 0.4 0.6 ] >> /Underline true"}};
    text.paragraphs = {{12, "/Justification 2"}, {7, ""}};
    text.shape = "/ShapeType 1 /BoxBounds [ 0.0 0.0 40.0 20.0 ]";
    Layer layer = rgbLayer("type");
    layer.blocks = {{"TySh", type_block::block(type_block::engineData(text),
                                               {0, 1.5, -1.5, 0, 4, 2}, u"Sky line")}};
    Document doc;
    doc.layers = {rgbLayer("bottom"), layer};
    return doc;
}

// Merged images only: the modes and depths no layer of ours has.
Document mergedOnly(std::uint16_t mode, std::uint16_t channels, std::uint16_t depth,
                    const Bytes& samples) {
    Document doc;
    doc.mode = mode;
    doc.channels = channels;
    doc.depth = depth;
    // Samples come channel after channel: the Lab seed's 12 bytes are three channels of four
    // pixels. Without samples the merged image keeps the builder's default.
    if (!samples.empty())
        doc.merged = channel(2, zlibCompress(samples));
    return doc;
}

// A layer of each kind by its blocks, and smart objects placing an embedded
// file (two of them), a linked one and an alias, listed in 'lnk2' and 'lnkE'.
Document everyKind(bool psb) {
    namespace so = smart_object_bytes;
    Document doc;
    doc.psb = psb;
    auto with = [](Layer layer, std::vector<std::pair<std::string, Bytes>> blocks) {
        layer.blocks = std::move(blocks);
        return layer;
    };
    so::LinkedFileEntry png;
    png.uniqueId = "embedded";
    png.fileName = u"inside.png";
    png.data = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    so::LinkedFileEntry outside;
    outside.kind = "liFE";
    outside.version = 6;
    outside.uniqueId = "external";
    outside.fileName = u"outside.psd";
    outside.fileType = "8BPS";
    outside.fullPath = u"file:///outside.psd";
    outside.relativePath = u"outside.psd";
    outside.externalSize = 4096;
    so::LinkedFileEntry alias;
    alias.kind = "liFA";
    alias.version = 2;
    alias.uniqueId = "alias";
    alias.fileName = u"alias.tif";
    doc.layers = {
        rgbLayer("pixel"),
        with(rgbLayer("placed"),
             {{"PlLd", so::placedLayer("embedded")}, {"SoLd", so::placedLayerData("embedded")}}),
        with(rgbLayer("placed again"), {{"SoLd", so::placedLayerData("embedded")}}),
        with(rgbLayer("linked"), {{"SoLE", so::placedLayerData("external")}}),
        with(rgbLayer("aliased"), {{"SoLE", so::placedLayerData("alias")}}),
        with(rgbLayer("text"), {{"TySh", Bytes(8, 0)}}),
        with(rgbLayer("fill"), {{"SoCo", Bytes(4, 0)}}),
        with(rgbLayer("shape"), {{"SoCo", Bytes(4, 0)}, {"vmsk", Bytes(8, 0)}}),
        with(rgbLayer("adjustment"), {{"nvrt", {}}}),
        divider(),
        rgbLayer("inside"),
        with(groupRecord("artboard"), {{"artb", Bytes(4, 0)}}),
    };
    doc.globalBlocks = {{"lnk2", so::linkedFiles({png})},
                        {"lnkE", so::linkedFiles({outside, alias})}};
    return doc;
}

// Two comps over a group and its layers: one hides, moves and fades them,
// the other moves the vector mask apart and gives a layer effects of its own.
Document withComps() {
    namespace lc = layer_comps_bytes;
    namespace db = descriptor_bytes;
    db::Bytes effects;
    effects.header("null", 1).key("masterFXSwitch").tag("bool").u8(0);
    Layer moved = rgbLayer("moved");
    moved.blocks = {{"vmsk", Bytes{0, 0, 0, 3, 0, 0, 0, 0}},
                    {"shmd", lc::metadataBlock(lc::cmls({lc::State{.comps = {1}, .moved = {{1, 0}}},
                                                         lc::State{.comps = {2, 0},
                                                                   .moved = {{0, 1}},
                                                                   .maskMoved = {{1, 1}},
                                                                   .effects = effects}}))}};
    Layer faded = rgbLayer("faded");
    faded.blocks = {{"shmd", lc::metadataBlock(lc::cmls({lc::State{
                                 .comps = {1}, .mode = "Mltp", .opacity = 50.0, .fill = 25.0}}))}};
    Layer group = groupRecord("group");
    group.blocks = {
        {"shmd", lc::metadataBlock(lc::cmls({lc::State{.comps = {2}, .shown = false}}))}};
    Document doc;
    doc.layers = {divider(), moved, faded, group, rgbLayer("without states")};
    doc.resources = {{1065, lc::compsResource({{1, "one", 3}, {2, "two", 7}}, 1)}};
    return doc;
}

const std::vector<std::pair<std::string, std::function<Built()>>> kHandmade = {
    {"layer-comps.psd", [] { return build(withComps()); }},
    {"every-kind.psd", [] { return build(everyKind(false)); }},
    {"every-kind.psb", [] { return build(everyKind(true)); }},
    {"groups-rle-mask.psb", [] { return build(largeDocumentWithGroups()); }},
    {"sixteen-bit-lr16.psd", [] { return build(sixteenBitInLr16()); }},
    {"blend-if.psd", [] { return build(narrowedBlending(8)); }},
    {"blend-if-16.psd", [] { return build(narrowedBlending(16)); }},
    {"bitmap-layer.psd", [] { return build(bitmapWithALayer()); }},
    {"indexed-transparent.psd", [] { return build(indexedWithATransparentIndex()); }},
    {"type-layer.psd", [] { return build(typeLayer()); }},
    {"grayscale-zip.psd",
     [] {
         return build(mergedOnly(1, 1, 8, {0, 64, 128, 255}));
     }},
    {"lab-zip.psd",
     [] {
         return build(mergedOnly(9, 3, 8, {255, 128, 0, 60, 128, 128, 128, 128, 20, 200, 60, 90}));
     }},
    {"duotone.psd",
     [] {
         return build(mergedOnly(8, 1, 8, {30, 220, 0, 90}));
     }},
    {"multichannel.psd",
     [] {
         return build(mergedOnly(7, 2, 8, {77, 99, 1, 2, 3, 4, 5, 6}));
     }},
    {"grayscale-32-bit.psd", [] { return build(mergedOnly(1, 1, 32, {})); }},
};

bool writeHandmade(const std::string& dir) {
    for (const auto& [name, make] : kHandmade) {
        const Bytes bytes = make().bytes;
        std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Also catches a file that could not be opened, since the write then leaves the stream
        // failed.
        if (!out) {
            std::fprintf(stderr, "make-fuzz-seeds: can't write %s/%s\n", dir.c_str(), name.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        writeWithTheEngine(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-fuzz-seeds: %s\n", e.what());
        return 1;
    }
    // Runs only once the engine's files are written.
    return writeHandmade(dir) ? 0 : 1;
}
