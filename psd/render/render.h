// Renders layers as the editor blends them: the whole document, one group, or
// a chosen set of layers, from the layer data (never from the merged image the
// file stores), a band of rows at a time, so a document of any size costs a
// few bands per group level.
//
//   psd::RenderScope scope;                        // the whole canvas
//   auto rows = psd::renderRows(*doc, scope);      // 8-bit RGBA, straight alpha
//   for (const psd::Unrendered& u : psd::unrenderedIn(*doc, scope)) ...
#pragma once

#include "psd/read/document.h"
#include "psd/read/layer_rows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace psd {

struct RenderScope {
    // The group rendered on its own, over transparency, whatever its own
    // visibility flag says; null: the whole document.
    const LayerNode* group = nullptr;
    // When set, only the layers it accepts take part (with the groups that
    // hold them); hidden layers stay hidden either way.
    std::function<bool(const LayerNode&)> includes;
    // The rectangle of the canvas rendered; left empty, the canvas.
    int32_t left = 0, top = 0, width = 0, height = 0;
    // When set, called before each band is rendered and each stretch of a
    // layer's rows is passed over: what it throws ends the render there.
    std::function<void()> checkpoint;
};

// Something in the scope the renderer does not draw: `what` ("drop shadow",
// "curves") on the layer named `layer`.
struct Unrendered {
    std::string what;
    std::string layer;
};

// Throws psd::Error for damaged layer data, as the rows are read.
std::unique_ptr<LayerRows> renderRows(const Document& doc, const RenderScope& scope);

// What the render of the scope leaves out, each layer and thing once.
std::vector<Unrendered> unrenderedIn(const Document& doc, const RenderScope& scope);

// The rectangle the scope's shown layers cover (a group's "bounds of what it
// shows"); empty when nothing in it is shown.
struct RenderBounds {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};
RenderBounds shownBounds(const Document& doc, const RenderScope& scope);

}  // namespace psd
