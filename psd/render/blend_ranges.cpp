/*
 * Turns the blending ranges stored in a layer record into weights from 0 to 1, one for each pixel.
 * blendRangesOf parses the bytes and RecordRanges keeps the outcome by record, so a render parses
 * a record once. weighByRanges and rangeWeights then walk a row: pixelWeight brings both sides to
 * straight, rounded 8-bit terms through take, and BlendRanges::weight multiplies the ranges
 * together. The first scales the source's coverage in place, while the second only reports the
 * weights.
 */
#include "psd/render/blend_ranges.h"

#include <algorithm>
#include <cmath>

namespace psd {
namespace {

// A pair of ranges: this layer's and the underlying composite's, four bytes each.
constexpr uint64_t kPairBytes = 8;

// The grey the grey ranges judge, from straight RGB in [0, 1]: the
// luminosity the luminosity modes keep.
float greyOf(const float* rgb) { return 0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2]; }

BlendRange rangeAt(const uint8_t* at) { return BlendRange{at[0], at[1], at[2], at[3]}; }

// The colour channels a document's ranges speak of, after the grey pair.
size_t colourChannels(const DocumentData& doc) { return doc.mode == ColorMode::Grayscale ? 1 : 3; }

}  // namespace

float BlendRange::weight(float v) const {
    float w = 1.0f;
    if (v < float(blackLow))
        return 0.0f;
    // The divisor is above zero here, since v is at least blackLow and below blackHigh. With the
    // slider split at 50 and 100, a value of 75 weighs 25 / 50 = 0.5.
    if (v < float(blackHigh))  // only past blackLow: a split slider
        w = (v - float(blackLow)) / float(blackHigh - blackLow);
    if (v > float(whiteHigh))
        return 0.0f;
    // Multiplied rather than assigned, so a value lying in both fades takes the product of the
    // two.
    if (v > float(whiteLow))
        w *= (float(whiteHigh) - v) / float(whiteHigh - whiteLow);
    return w;
}

float BlendRanges::weight(const float* src, const float* dst, float covered) const {
    float w = 1.0f;
    if (source) {
        w *= grey[0].weight(src[0]);
        for (size_t c = 0; c < channels; ++c)
            w *= channel[c][0].weight(src[c + 1]);
    }
    // The underlying ranges count in proportion to coverage: if they give 0.2 over a half-covered
    // backdrop, the factor is 1 - 0.5 * 0.8 = 0.6.
    if (destination && w > 0.0f && covered > 0.0f) {
        float under = grey[1].weight(dst[0]);
        for (size_t c = 0; c < channels; ++c)
            under *= channel[c][1].weight(dst[c + 1]);
        // Where nothing lies beneath there is nothing to judge.
        w *= 1.0f - covered * (1.0f - under);
    }
    return w;
}

bool drawsBlendRanges(const DocumentData& doc) {
    return (doc.mode == ColorMode::RGB || doc.mode == ColorMode::Grayscale) && doc.depth <= 16;
}

bool narrowsBlending(const DocumentData& doc, const LayerRecord& record) {
    const uint8_t* data = doc.bytes + record.blendingRanges.offset;
    // Steps through single four-byte ranges, not pairs, and through every channel stored. It can
    // therefore answer true for a record where blendRangesOf, which looks only at whole pairs of
    // the document's own channels, finds nothing.
    for (uint64_t at = 0; at + 4 <= record.blendingRanges.length; at += 4)
        if (!rangeAt(data + at).full())
            return true;
    return false;
}

std::optional<BlendRanges> blendRangesOf(const DocumentData& doc, const LayerRecord& record) {
    // At least the grey pair must be there; this also keeps `pairs - 1` below from wrapping round.
    if (!drawsBlendRanges(doc) || record.blendingRanges.length < kPairBytes)
        return std::nullopt;
    const uint8_t* data = doc.bytes + record.blendingRanges.offset;
    const uint64_t pairs = record.blendingRanges.length / kPairBytes;
    BlendRanges ranges;
    ranges.grey = {rangeAt(data), rangeAt(data + 4)};
    // Forty bytes hold five pairs, the grey and four more; an RGB document takes three of those
    // four and a grayscale one takes one.
    ranges.channels = size_t(std::min<uint64_t>(pairs - 1, colourChannels(doc)));
    for (size_t c = 0; c < ranges.channels; ++c) {
        const uint8_t* pair = data + (c + 1) * kPairBytes;
        ranges.channel[c] = {rangeAt(pair), rangeAt(pair + 4)};
    }
    // Side 0 is this layer and side 1 the composite beneath, the order of each stored pair. A side
    // that narrows nothing is left out of the weighing altogether.
    for (int side = 0; side < 2; ++side) {
        bool narrows = !ranges.grey[size_t(side)].full();
        for (size_t c = 0; c < ranges.channels; ++c)
            narrows = narrows || !ranges.channel[c][size_t(side)].full();
        (side == 0 ? ranges.source : ranges.destination) = narrows;
    }
    if (!ranges.source && !ranges.destination)
        return std::nullopt;
    return ranges;
}

namespace {

// Values as the editor holds them, whole steps of the document's depth, in
// 8-bit terms; the grey first.
void take(const float* straight, size_t colours, float quantum, float* out) {
    // The number of steps between 0 and 1. With a quantum of 1 there are 255, and 0.5 becomes
    // round(127.5) = 128; with 0.5 there are 510, and 0.3 becomes 153 * 0.5 = 76.5.
    const float steps = 255.0f / quantum;
    for (size_t c = 0; c < colours; ++c)
        out[c + 1] = std::round(std::clamp(straight[c], 0.0f, 1.0f) * steps) * quantum;
    // The grey comes from the unrounded colours and is rounded once itself. With fewer than three
    // colours the first one serves as the grey.
    const float grey = colours < 3 ? straight[0] : greyOf(straight);
    out[0] = std::round(std::clamp(grey, 0.0f, 1.0f) * steps) * quantum;
}

float pixelWeight(const BlendRanges& ranges, const float* source, const float* backdrop,
                  size_t colours, bool premultiplied, float quantum) {
    // `under` stays zero when the destination narrows nothing, and the weight then never reads it.
    float mine[BlendRanges::kMaxChannels + 1] = {}, under[BlendRanges::kMaxChannels + 1] = {};
    take(source, colours, quantum, mine);
    float covered = 1.0f;
    if (ranges.destination) {
        // A straight backdrop counts as fully covered, whatever its last value says. A
        // premultiplied one is divided by its coverage below, so the ranges judge the colour
        // itself and not its faded form.
        covered = premultiplied ? std::min(1.0f, backdrop[colours]) : 1.0f;
        float straight[BlendRanges::kMaxChannels] = {};
        for (size_t c = 0; c < colours; ++c)
            straight[c] = covered > 0.0f ? backdrop[c] / covered : 0.0f;
        take(straight, colours, quantum, under);
    }
    return ranges.weight(mine, under, covered);
}

}  // namespace

void weighByRanges(const BlendRanges& ranges, float* source, const float* backdrop, size_t count,
                   size_t colours, bool premultiplied, float quantum) {
    colours = std::min(colours, BlendRanges::kMaxChannels);
    const size_t pixel = colours + 1;
    for (size_t x = 0; x < count; ++x) {
        float* s = source + x * pixel;
        // A pixel without coverage has nothing left to hide, so its weight is not worked out.
        if (s[colours] > 0.0f)
            s[colours] *=
                pixelWeight(ranges, s, backdrop + x * pixel, colours, premultiplied, quantum);
    }
}

void rangeWeights(const BlendRanges& ranges, const float* over, const float* under, size_t count,
                  size_t colours, float quantum, float* weights) {
    colours = std::min(colours, BlendRanges::kMaxChannels);
    const size_t pixel = colours + 1;
    for (size_t x = 0; x < count; ++x) {
        const float* o = over + x * pixel;
        float straight[BlendRanges::kMaxChannels] = {};
        // `over` is premultiplied but pixelWeight wants a straight source. An empty pixel is
        // judged as zero in every colour.
        for (size_t c = 0; c < colours; ++c)
            straight[c] = o[colours] > 0.0f ? std::min(1.0f, o[c] / o[colours]) : 0.0f;
        weights[x] = pixelWeight(ranges, straight, under + x * pixel, colours, true, quantum);
    }
}

RecordRanges::RecordRanges(const DocumentData& data) : data_(data) {
    // One scan up front lets of() return at once for a document that needs no ranges.
    any_ = drawsBlendRanges(data) &&
           std::any_of(data.records.begin(), data.records.end(),
                       [&](const LayerRecord& record) { return narrowsBlending(data, record); });
}

const BlendRanges* RecordRanges::of(const LayerRecord* record) {
    if (!any_ || !record)
        return nullptr;
    // A record without useful ranges leaves an empty entry, so it is not parsed again either. The
    // key is the record's address, so records must stay where they are while this object is in
    // use.
    auto [at, added] = ranges_.try_emplace(record);
    if (added)
        at->second = blendRangesOf(data_, *record);
    // The pointer stays good as more records are added, because an unordered_map does not move its
    // elements when it rehashes.
    return at->second ? &*at->second : nullptr;
}

}  // namespace psd
