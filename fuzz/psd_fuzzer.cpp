// Opens a document from bytes, walks every layer at every depth and decodes
// each, as copying it would. Every outcome but a clean result or psd::Error
// is a finding.
#include "psd/psd_document.h"
#include "psd/psd_vector_mask.h"

#include <cstddef>
#include <cstdint>

namespace {

void DecodeAll(const psd::Document& document, const std::vector<psd::LayerNode>& layers) {
    for (const psd::LayerNode& layer : layers) {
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
    }
}

// The engine does not hand out tagged blocks yet, so the input doubles as a vector mask
// block, rasterized over a rectangle that cuts the document's edges.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto document = psd::Document::openMemory(data, size);
        DecodeAll(*document, document->layers());
    } catch (const psd::Error&) {
    }
    RasterizeAsVectorMask(data, size);
    return 0;
}
