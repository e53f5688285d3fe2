// What a node's clip rectangle, masks and vector mask let through, a row of
// the render's area at a time: the coverage the compositor weighs a layer or
// group by, apart from its own pixels.
#pragma once

#include "psd/read/mask_rows.h"
#include "psd/read/records.h"
#include "psd/render/render_tree.h"

#include <cstdint>
#include <vector>

namespace psd {

// The vector mask's coverage of document row `docY`, from column
// node.vectorLeft; null where the node has none. Rows go top to bottom.
const uint8_t* vectorRowAt(RenderNode& node, int32_t docY);

class Coverage {
public:
    explicit Coverage(const Rect& area) : area_(area) {}

    // At the area's columns of document row `docY`: 1 where none of them has
    // anything to say. Valid until the next call.
    const float* at(RenderNode& node, int32_t docY);

private:
    void clipTo(const Rect& clip, int32_t docY);
    void maskBy(MaskReader& mask, int32_t docY);
    void vectorMaskBy(RenderNode& node, int32_t docY);

    const Rect area_;
    std::vector<float> coverage_;
    std::vector<uint8_t> maskRow_;
};

}  // namespace psd
