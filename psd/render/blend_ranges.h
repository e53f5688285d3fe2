// "Blend if": a layer's pixels hidden where its own values, or the values of
// the composite beneath it, fall outside the ranges its record keeps. The
// weight they give multiplies the layer's coverage before it blends.
// Internal to the engine.
#pragma once

#include "psd/read/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace psd {

// One pair of sliders on the 0-255 scale: values below blackLow or above
// whiteHigh are hidden, those from blackHigh to whiteLow shown, and a split
// slider fades between.
struct BlendRange {
    uint8_t blackLow = 0, blackHigh = 0, whiteLow = 255, whiteHigh = 255;

    bool full() const {
        return blackLow == 0 && blackHigh == 0 && whiteLow == 255 && whiteHigh == 255;
    }
    // `v` in 8-bit terms, not necessarily whole.
    float weight(float v) const;
};

struct BlendRanges {
    static constexpr size_t kMaxChannels = 3;
    // Each pair: this layer's range, then the underlying composite's.
    std::array<BlendRange, 2> grey;
    std::array<std::array<BlendRange, 2>, kMaxChannels> channel;
    size_t channels = 0;  // of `channel`, as many as stored and the document has colours
    bool source = false, destination = false;  // which side narrows anything

    // A pixel's weight from its values in 8-bit terms, the grey first and
    // then each channel's: this layer's and the underlying composite's, whose
    // ranges count as far as it is `covered`.
    float weight(const float* source, const float* destination, float covered = 1.0f) const;
};

// The ranges of a record that hide anything, in a document where they are
// drawn; none where every range is full. Only whole pairs of ranges count: a
// stray tail of the block is passed over.
std::optional<BlendRanges> blendRangesOf(const DocumentData& doc, const LayerRecord& record);

// Whether the record's ranges hide anything, in any document.
bool narrowsBlending(const DocumentData& doc, const LayerRecord& record);

// Whether the renderer draws the ranges in this document.
bool drawsBlendRanges(const DocumentData& doc);

// A row's coverage weighed by the ranges: `source` straight colours then
// coverage, `colours + 1` floats a pixel; `backdrop` the same layout,
// premultiplied when `premultiplied` (straight otherwise). `quantum` is the
// document's sample step in 8-bit terms (1 in 8 bits), to which values are
// rounded as the editor holds them.
void weighByRanges(const BlendRanges& ranges, float* source, const float* backdrop, size_t count,
                   size_t colours, bool premultiplied, float quantum);

// The ranges' weight of each pixel of a premultiplied row `over` laid on
// the premultiplied `under`, into `weights`.
void rangeWeights(const BlendRanges& ranges, const float* over, const float* under, size_t count,
                  size_t colours, float quantum, float* weights);

// The ranges of a render's records, read as each is first asked for; a
// document where no record narrows them needs no look-up.
class RecordRanges {
public:
    explicit RecordRanges(const DocumentData& data);
    const BlendRanges* of(const LayerRecord* record);

private:
    const DocumentData& data_;
    bool any_ = false;
    std::unordered_map<const LayerRecord*, std::optional<BlendRanges>> ranges_;
};

}  // namespace psd
