// The patterns a document keeps for its pattern fills and overlays, read when
// a layer asks for one by its id. Internal to the engine.
#pragma once

#include "psd/read/records.h"
#include "psd/render/fill.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace psd {

// A pattern's pixels: 8-bit straight RGBA, row after row.
struct Pattern {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The pattern with this id among the document's ('Patt', 'Pat2', 'Pat3'
// blocks); null when none has it. Throws psd::Error for damaged data, and
// Unsupported (psd/errors.h) for a pattern kept otherwise than as
// 8-bit RGB, greyscale or indexed colours, or larger than kMaxPatternPixels.
std::shared_ptr<const Pattern> findPattern(const DocumentData& doc, const std::string& id);

// A pattern fill's or overlay's colour at each pixel, from its settings
// ('Ptrn', 'phase', 'Algn', 'Scl ', 'Angl'): its pattern tiled from the
// top left corner of the box it aligns with (`layer`, unless it is empty or
// the settings say otherwise: the canvas's). Throws Unsupported for a pattern not found or not
// read, scaled or turned; psd::Error for damaged data.
std::unique_ptr<Fill> patternFill(const DocumentData& doc, const Descriptor& settings,
                                  const FillBox& layer);

}  // namespace psd
