// What opening a document keeps: the header, the colour data, and where each layer's
// channels lie in the file. Internal to the engine.
#pragma once

#include "psd/read/document.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace psd {

struct Rect {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int64_t width() const { return int64_t(right) - left; }
    int64_t height() const { return int64_t(bottom) - top; }
    bool isEmpty() const { return width() <= 0 || height() <= 0; }
};

// Channel ids with a meaning of their own; 0.. are the colour channels.
inline constexpr int kTransparencyChannel = -1;
inline constexpr int kUserMaskChannel = -2;
inline constexpr int kRealUserMaskChannel = -3;

struct ChannelRef {
    int16_t id = 0;
    uint64_t offset = 0;  // in the file, of the compression word
    uint64_t length = 0;  // including the compression word
};

struct LayerMask {
    bool present = false;
    Rect rect;
    uint8_t defaultColor = 0;
    bool disabled = false;
    // How much of what the masks hide they hide (255: all), and how far their
    // edges are softened, in pixels.
    uint8_t density = 255, vectorDensity = 255;
    double feather = 0, vectorFeather = 0;
    // The mask's pixels were rendered from the vector mask (flag bit 3).
    bool fromVectorMask = false;
};

// Where one tagged block of a layer record lies in the file (its data, after
// the key and length), for what reads it only when asked.
struct BlockRef {
    std::string key;
    uint64_t offset = 0;
    uint64_t length = 0;
};

enum class SectionType { None = 0, OpenFolder = 1, ClosedFolder = 2, BoundingDivider = 3 };

// How a layer comp moves a record, for the readers of its blocks as stored
// (psd/read/layer_comps.cpp); all zero in a document as stored.
struct CompPlacement {
    int32_t dx = 0, dy = 0;  // the layer's move; its bounds and masks are moved already
    int32_t vectorMaskDx = 0, vectorMaskDy = 0;
    // The effects' reference point the comp keeps, in place of 'fxrp'.
    std::optional<std::array<double, 2>> effectsPoint;
};

struct LayerRecord {
    Rect bounds;
    std::vector<ChannelRef> channels;
    LayerMask mask;      // channel -2
    LayerMask realMask;  // channel -3: the user's own mask when -2 holds the vector mask
    std::string name;    // UTF-8
    SectionType section = SectionType::None;
    bool visible = true;
    std::string blendKey = "norm";  // four characters, as stored
    uint8_t opacity = 255;
    uint8_t fillOpacity = 255;  // 'iOpa'
    bool clipped = false;       // clipped to the layer below
    uint8_t knockout = 0;       // 'knko': 0 none, 1 shallow, 2 deep
    // 'brst': bit c set when colour channel c is left out of the layer's
    // blending (the backdrop's stays).
    uint32_t restrictedChannels = 0;
    std::string sectionBlendKey;   // a group's own mode ("pass"), when its divider holds one
    BlockRef blendingRanges;       // as stored, key left empty
    std::vector<BlockRef> blocks;  // every tagged block but the name and divider
    // A layer comp's effects take the place of the stored ones as a block
    // keyed "Lefx": a descriptor without the versions 'lfx2' has.
    CompPlacement comp;
};

struct Pattern;

// The patterns decoded for a document's fills and overlays, by id: layers
// that share a pattern share one copy while any of them holds it.
struct PatternCache {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<const Pattern>> byId;
};

struct LinkedFile;

// The linked files, read from their blocks on the first ask
// (psd/read/smart_object.cpp); null until then.
struct LinkedFileCache {
    std::mutex mutex;
    std::shared_ptr<const std::vector<LinkedFile>> files;
};

struct LayerComps;

// The layer comps, read from their resource on the first ask
// (psd/read/layer_comps.cpp); null until then.
struct LayerCompsCache {
    std::mutex mutex;
    std::shared_ptr<const LayerComps> comps;
};

struct DocumentData {
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    std::shared_ptr<const void> storage;  // keeps a mapped file alive

    bool largeDocument = false;
    uint16_t channels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t depth = 0;
    ColorMode mode = ColorMode::RGB;

    std::vector<uint8_t> colorTable;  // Indexed: 256 red, 256 green, 256 blue
    std::vector<uint8_t> iccProfile;
    int transparentIndex = -1;
    int32_t globalLightAngle = 30;        // degrees, for effects that follow the document's light
    std::vector<BlockRef> patternBlocks;  // 'Patt', 'Pat2', 'Pat3': patterns fills refer to
    std::shared_ptr<PatternCache> patterns = std::make_shared<PatternCache>();
    // 'lnk2', 'lnk3', 'lnkD', 'lnkE': the files smart objects place, and their
    // cache, made only where there are any.
    std::vector<BlockRef> linkedFileBlocks;
    std::shared_ptr<LinkedFileCache> linkedFiles;
    // Resource 1065, the layer comps, and their cache, made only where it is.
    BlockRef layerCompsResource;
    std::shared_ptr<LayerCompsCache> layerComps;

    std::vector<LayerRecord> records;  // bottom first, as stored
    uint64_t mergedImageOffset = 0;    // of its compression word
    bool mergedHasTransparency = false;

    std::vector<LayerNode> layers;  // top-level, topmost first
};

// Reads everything but pixel data; throws Error on a damaged document.
void parseDocument(DocumentData& doc);

// Builds the group tree from the section dividers of the records (bottom first).
std::vector<LayerNode> buildLayerTree(const std::vector<LayerRecord>& records);

// Whether a user mask's density is applied: a layer's own pixels, as other
// readers give them, leave it out; the rendered document shows it.
enum class MaskDensity { Ignored, Applied };

// How a record's rows hand over colour: converted to 8-bit RGBA, or, in a
// CMYK document, its four inks as stored (255: no ink) and then alpha, five
// bytes a pixel, for blending as the editor blends them.
enum class RowColours { Rgba, StoredCmyk };
// Each sample in 8 bits, or in 16 (native order, two bytes a sample) for
// blending a deeper document at its own precision.
enum class RowSamples { Eight, Sixteen };

class LayerRows;
// The record's pixels a band at a time; null for a layer without pixels. ZIP
// channels of up to inflateWholeBytes are inflated whole.
std::unique_ptr<LayerRows> openRecordRows(const DocumentData& doc, const LayerRecord& record,
                                          uint64_t inflateWholeBytes,
                                          MaskDensity density = MaskDensity::Ignored,
                                          RowColours colours = RowColours::Rgba,
                                          RowSamples samples = RowSamples::Eight);

}  // namespace psd
