// A mask feathered as the editor feathers one: its rows blurred by a
// Gaussian whose standard deviation is the feather radius. Internal to the
// engine.
#pragma once

#include "psd/read/records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace psd {

// Whether the engine draws a feather of this radius (in pixels) on a mask
// this many pixels wide: above 0, at most kMaxRenderedFeather, and within
// kMaxFeatherRingBytes.
bool drawsFeather(double radius, int64_t width);

// `stored` grown by the reach of a blur of this radius: what FeatheredRows
// covers.
Rect featheredRect(double radius, const Rect& stored);

// A mask's rows, blurred as they are asked for, top to bottom. The mask's
// own rows, within `stored`, come from `storedRow`, each asked for once and
// in order; outside `stored` the mask is `outside` everywhere.
class FeatheredRows {
public:
    using StoredRow = std::function<const uint8_t*(int64_t docY)>;
    FeatheredRows(double radius, const Rect& stored, uint8_t outside, StoredRow storedRow);

    // `stored` grown by the blur's reach: outside it the mask stays `outside`.
    const Rect& rect() const { return rect_; }
    // The blurred row at docY (within rect()), over rect()'s columns. Rows
    // are asked for top to bottom; the same one again is allowed.
    const uint8_t* row(int64_t docY);

private:
    void blurAcross(int64_t docY, float* out);

    Rect stored_, rect_;
    uint8_t outside_;
    StoredRow storedRow_;
    int reach_;
    std::vector<float> weights_;
    std::vector<float> ring_;    // the rows blurred across, 2 * reach_ + 1 of them
    std::vector<float> column_;  // the row being blurred down
    std::vector<float> padded_;  // the stored row with `outside` either side
    std::vector<uint8_t> blurred_;
    int64_t acrossNext_;  // the next document row to blur across
    int64_t last_;        // the row in blurred_
};

}  // namespace psd
