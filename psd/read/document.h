// The document engine's reader: opens PSD and PSB documents and decodes their layers.
//
//   auto doc = psd::Document::openFile("poster.psd");      // reads headers only
//   for (const psd::LayerNode& layer : doc->layers())        // topmost first
//       psd::Image image = doc->decodeLayer(layer);          // 8-bit RGBA, layer bounds
//   auto rows = doc->layerRows(layer);                       // the same, a band at a time
//
// Every failure throws psd::Error, whose what() names the problem but not the file.
#pragma once

#include "psd/errors.h"
#include "psd/format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace psd {

// The merged image stands in as the only layer of a document without layer records.
inline constexpr int kMergedImageRecord = -1;

struct LayerNode {
    std::string name;  // UTF-8
    bool isGroup = false;
    bool visible = true;  // the layer's own flag
    uint8_t opacity = 255;
    std::string blendKey = "norm";                     // four characters, as stored
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // as stored in the layer record
    std::vector<LayerNode> children;                   // topmost first
    int recordIndex = kMergedImageRecord;              // index into the file's layer records

    int64_t width() const { return int64_t(right) - left; }
    int64_t height() const { return int64_t(bottom) - top; }
};

struct Image {
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t[]> pixels;  // width * height * 4 bytes RGBA; null: no pixels
};

struct DocumentData;
class LayerRows;

class Document {
public:
    // Both read the headers and layer records only; pixels are decoded on demand.
    static std::unique_ptr<Document> openFile(const std::string& path);
    // The caller keeps the bytes alive as long as the document.
    static std::unique_ptr<Document> openMemory(const uint8_t* data, size_t size);
    ~Document();

    int width() const;
    int height() const;
    ColorMode mode() const;
    int depth() const;                               // bits per channel: 1, 8, 16 or 32
    bool isLargeDocument() const;                    // PSB
    const std::vector<LayerNode>& layers() const;    // top-level layers, topmost first
    const std::vector<uint8_t>& iccProfile() const;  // empty when none is embedded

    // Decodes one layer's pixels, cropped to its bounds. Groups and layers with empty
    // bounds give an Image without pixels.
    Image decodeLayer(const LayerNode& layer) const;

    // The same pixels a band of rows at a time (psd/read/layer_rows.h), holding a
    // band of each channel, or the whole of a ZIP channel of at most
    // inflateWholeBytes; null where decodeLayer gives no pixels. The document
    // must outlive the rows.
    std::unique_ptr<LayerRows> layerRows(
        const LayerNode& layer, uint64_t inflateWholeBytes = kInflateWholeChannelBytes) const;

    // The merged image the file stores, as the editor last showed the
    // document, decoded whole and handed out a band at a time (8-bit RGBA).
    std::unique_ptr<LayerRows> mergedImageRows() const;

    // The parsed records, for the engine's own parts (the renderer).
    const DocumentData& data() const { return *d_; }
    // A document over records the engine's own parts have made (a layer
    // comp's), sharing the bytes they lie in.
    static std::unique_ptr<Document> fromData(std::unique_ptr<DocumentData> data);

private:
    explicit Document(std::unique_ptr<DocumentData> data);
    std::unique_ptr<DocumentData> d_;
};

}  // namespace psd
