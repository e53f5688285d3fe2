// The reader's tests build their documents with the PSD builder and open them the
// way exporting would.
#pragma once

#include "psd/read/document.h"
#include "tests/support/psd_builder.h"

#include <string>
#include <vector>

namespace psd_fixture {

using namespace psd_builder;

inline void decodeTree(const psd::Document& doc, const std::vector<psd::LayerNode>& layers,
                       int& decoded) {
    for (const psd::LayerNode& layer : layers) {
        if (layer.isGroup) {
            decodeTree(doc, layer.children, decoded);
            continue;
        }
        psd::Image image = doc.decodeLayer(layer);
        if (image.pixels)
            ++decoded;
    }
}

struct Outcome {
    std::string error;  // empty: opened and every layer decoded
    int decoded = 0;    // layers with pixels
};

// Opens the bytes and decodes every layer at every depth, as exporting them would.
inline Outcome openAndDecodeAll(const Bytes& bytes) {
    Outcome outcome;
    try {
        auto doc = psd::Document::openMemory(bytes.data(), bytes.size());
        decodeTree(*doc, doc->layers(), outcome.decoded);
    } catch (const psd::Error& error) {
        outcome.error = error.what();
    }
    return outcome;
}

}  // namespace psd_fixture
