// The merged image the writer should store, computed the plain way: whole
// canvases in double precision, one per group.
#pragma once

#include "psd/write/writer.h"

#include <cstdint>
#include <vector>

namespace psd::writer_test {

// Colour samples per pixel (ink amounts in CMYK) in the document's depth,
// visible layers blended normally and flattened onto white (no ink).
std::vector<uint32_t> referenceComposite(int32_t width, int32_t height,
                                         const std::vector<WriteLayer>& layers,
                                         const WriteOptions& options);

}  // namespace psd::writer_test
