// bench-decode DOCUMENT...: the engine's decode of every layer of each
// document, a band at a time, writing nothing: what rendering a document
// cannot go below, for the render line of the benchmark.
#include "psd/read/document.h"
#include "psd/read/layer_rows.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBand = 64;

void decodeAll(const psd::Document& doc, const std::vector<psd::LayerNode>& layers,
               std::vector<uint8_t>& band) {
    for (const psd::LayerNode& layer : layers) {
        if (layer.isGroup) {
            decodeAll(doc, layer.children, band);
            continue;
        }
        std::unique_ptr<psd::LayerRows> rows = doc.layerRows(layer);
        if (!rows)
            continue;
        const size_t stride = size_t(rows->width()) * 4;
        band.resize(stride * kBand);
        while (rows->rowsLeft() > 0)
            rows->read(std::min(kBand, rows->rowsLeft()), band.data(), stride);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<uint8_t> band;
    for (int i = 1; i < argc; ++i) {
        try {
            auto doc = psd::Document::openFile(argv[i]);
            decodeAll(*doc, doc->layers(), band);
        } catch (const psd::Error& e) {
            std::fprintf(stderr, "bench-decode: %s: %s\n", argv[i], e.what());
            return 1;
        }
    }
    return 0;
}
