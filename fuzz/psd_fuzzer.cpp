// Opens a document from bytes, walks every layer at every depth, asking its
// kind, what a smart object places and a type layer's text, and decodes each,
// as copying it would, then renders the document (masks, paths, fills,
// adjustments and the effects descriptors read on the way), and renders it
// again in each of its layer comps. Every outcome but a clean result or
// psd::Error is a finding.
#include "psd/read/document.h"
#include "psd/read/engine_data.h"
#include "psd/read/layer_comps.h"
#include "psd/read/layer_kind.h"
#include "psd/read/layer_rows.h"
#include "psd/read/records.h"
#include "psd/read/smart_object.h"
#include "psd/read/text_layer.h"
#include "psd/render/render.h"
#include "psd/render/vector_mask.h"

#include <algorithm>
#include <vector>

#include <cstddef>
#include <cstdint>

namespace {

// The bytes an embedded file says it has, touched at both ends.
void TouchLinkedFiles(const psd::Document& document) {
    try {
        for (const psd::LinkedFile& file : psd::linkedFiles(document)) {
            if (file.data.length == 0)
                continue;
            volatile uint8_t first = document.data().bytes[file.data.offset];
            volatile uint8_t last = document.data().bytes[file.data.offset + file.data.length - 1];
            (void)first;
            (void)last;
        }
    } catch (const psd::Error&) {
    }
}

void Classify(const psd::Document& document, const psd::LayerNode& layer) {
    try {
        (void)psd::kindOf(document, layer);
        if (auto placed = psd::smartObjectOf(document, layer); placed && placed->file)
            (void)placed->file->size;
    } catch (const psd::Error&) {
    }
}

void DecodeAll(const psd::Document& document, const std::vector<psd::LayerNode>& layers) {
    for (const psd::LayerNode& layer : layers) {
        Classify(document, layer);
        if (layer.isGroup) {
            DecodeAll(document, layer.children);
            continue;
        }
        try {
            psd::Image image = document.decodeLayer(layer);
            if (image.pixels) {
                // Touch the last byte so a buffer shorter than promised is caught.
                volatile uint8_t last = image.pixels[size_t(image.width) * image.height * 4 - 1];
                (void)last;
            }
        } catch (const psd::Error&) {
        }
        try {
            (void)psd::textOf(document, layer);
        } catch (const psd::Error&) {
        }
    }
}

// A corner of the canvas at most, so a header that claims a huge canvas
// costs the fuzzer no more than a small one.
void Render(const psd::Document& document) {
    try {
        (void)psd::unrenderedIn(document, {});
        psd::RenderScope scope;
        scope.left = -3;
        scope.top = -2;
        scope.width = std::min(document.width() + 6, 256);
        scope.height = std::min(document.height() + 4, 256);
        auto rows = psd::renderRows(document, scope);
        std::vector<uint8_t> band(size_t(rows->width()) * 4 * 16);
        while (rows->rowsLeft() > 0)
            rows->read(std::min(16, rows->rowsLeft()), band.data(), size_t(rows->width()) * 4);
    } catch (const psd::Error&) {
    }
}

// A few comps at most, each failing on its own as the command line's do.
void RenderComps(const psd::Document& document) {
    constexpr size_t kMostComps = 8;
    try {
        const psd::LayerComps& comps = psd::layerComps(document);
        for (size_t i = 0; i < std::min(comps.comps.size(), kMostComps); ++i) {
            try {
                Render(*psd::documentInComp(document, comps.comps[i].id));
            } catch (const psd::Error&) {
            }
        }
    } catch (const psd::Error&) {
    }
}

// The input doubles as a vector mask block, rasterized over a rectangle that
// cuts the document's edges.
void RasterizeAsVectorMask(const uint8_t* data, size_t size) {
    try {
        psd::VectorMask mask = psd::parseVectorMask(data, size, 64, 48);
        psd::VectorMaskRaster raster(mask, -8, -8, 80, 64);
        uint8_t rows[80 * 16];
        for (int band = 0; band < 4; ++band)
            raster.read(16, rows, 80);
    } catch (const psd::Error&) {
    }
}

// The input doubles as a type layer's text engine data.
void ParseAsEngineData(const uint8_t* data, size_t size) {
    try {
        (void)psd::parseEngineData(data, size);
    } catch (const psd::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto document = psd::Document::openMemory(data, size);
        TouchLinkedFiles(*document);
        DecodeAll(*document, document->layers());
        Render(*document);
        RenderComps(*document);
    } catch (const psd::Error&) {
    }
    RasterizeAsVectorMask(data, size);
    ParseAsEngineData(data, size);
    return 0;
}
