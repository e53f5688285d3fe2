// Writes layered Photoshop documents (PSD, and PSB for large canvases).
//
//   psd::WriteLayer layer{.name = "Sky", .width = 64, .height = 32};
//   layer.pixels = rgba;                       // 64*32*4 samples
//   psd::writeDocument("out.psd", 64, 32, {layer}, {});
//
// Layers are given topmost first, as a layers panel shows them. Pixels are
// interleaved samples of the document's depth: R,G,B,A for RGB documents and
// C,M,Y,K,A for CMYK documents, where a colour sample is the ink amount
// (0 = no ink). Every pixel layer carries transparency.
//
// The merged image (what readers without layer support show) is the composite
// of the visible layers with normal blending, flattened onto white (no ink in
// CMYK) and written without an alpha channel, so every reader gets the same
// exact colours. It is RLE-compressed unless Raw is asked for.
#pragma once

#include "psd/errors.h"
#include "psd/format.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace psd {

// One row handed to a RowSource: exactly one of the spans is non-empty, the
// one of the document's depth, holding width * channels interleaved samples.
struct RowBuffer {
    std::span<uint8_t> samples8;
    std::span<uint16_t> samples16;
};

// Produces row y (0 = the layer's top row) on demand, so large documents need
// not be held in memory. Rows may be asked for more than once and in any
// order: it must give the same samples each time.
using RowSource = std::function<void(int32_t y, RowBuffer row)>;

struct WriteMask {
    int32_t left = 0, top = 0;  // on the canvas, like the layer's position
    int32_t width = 0, height = 0;
    std::vector<uint8_t> values;     // width*height, 8-bit documents
    std::vector<uint16_t> values16;  // width*height, 16-bit documents
    uint8_t defaultColor = 255;      // the mask's value outside its rectangle: 0 or 255
    bool enabled = true;
};

struct WriteLayer {
    // The layer's channels in this compression instead of the document's (Raw, Rle or Zip).
    std::optional<Compression> compression;
    // UTF-8. Stored both as a Unicode name and as an ASCII Pascal name for
    // older readers (non-ASCII characters become '_', cut at 255 bytes).
    std::string name;
    bool isGroup = false;
    bool isOpen = true;                // groups: shown expanded in the layers panel
    std::vector<WriteLayer> children;  // groups: topmost first
    int32_t left = 0, top = 0;         // may lie partly or wholly off the canvas
    int32_t width = 0, height = 0;     // 0x0: a layer without pixels
    // Pixels, one of these three matching the document's depth:
    std::vector<uint8_t> pixels;     // width*height*channels, 8-bit
    std::vector<uint16_t> pixels16;  // width*height*channels, 16-bit
    RowSource rows;                  // used when the vector is empty
    bool hasMask = false;
    WriteMask mask;
    bool visible = true;
    uint8_t opacity = 255;
};

struct WriteOptions {
    Compression compression = Compression::Rle;  // Raw, Rle or Zip
    ColorMode mode = ColorMode::RGB;             // RGB or CMYK
    int depth = 8;                               // 8 or 16 bits per sample
    bool psb = false;  // large document format: canvases up to 300000 pixels
    double resolutionDpi = 72.0;
    // Raw and RLE channels of a layer (or of the merged image) of up to this
    // many raw bytes in all are held encoded and written after one pass over
    // the rows; larger ones are written as they are made, a pass each, which
    // asks the rows again for every channel. The file is the same either way.
    uint64_t heldChannelBytes = uint64_t(128) << 20;
};

// Writes the document to `path`, replacing any file there only once the new
// one is complete. Throws WriteError on invalid input or I/O failure.
void writeDocument(const std::string& path, int32_t width, int32_t height,
                   const std::vector<WriteLayer>& layers, const WriteOptions& options = {});

// Where a document's bytes go, for callers that place the file themselves (a
// new file renamed over its target, say). Section and channel lengths are
// only known after what they measure, so the writer fills them in afterwards.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends all of `bytes`; false once anything failed.
    virtual bool append(std::span<const uint8_t> bytes) = 0;
    // Replaces bytes already appended, `offset` bytes from the start.
    virtual bool overwrite(uint64_t offset, std::span<const uint8_t> bytes) = 0;
    // Why the first failed call failed, in words.
    virtual std::string failure() const = 0;
};

// Writes the document into `sink`, which the caller then completes or drops;
// errors name shownPath.
void writeDocumentTo(ByteSink& sink, const std::string& shownPath, int32_t width, int32_t height,
                     const std::vector<WriteLayer>& layers, const WriteOptions& options = {});

}  // namespace psd
