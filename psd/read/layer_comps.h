// Layer comps: the states of one document its designer keeps side by side
// (a menu closed, hovered, open), listed in image resource 1065, each layer's
// state in each kept in its metadata block ('shmd', item 'cmls').
//
//   const psd::LayerComps& comps = psd::layerComps(*doc);
//   for (const psd::LayerComp& comp : comps.comps) {
//       auto shown = psd::documentInComp(*doc, comp.id);   // shares doc's bytes
//       auto rows = psd::renderRows(*shown, {});
//   }
//
// The list is read on the first ask (from any thread); damaged data throws
// psd::Error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace psd {

class Document;

struct LayerComp {
    uint32_t id = 0;
    std::string name;     // UTF-8
    std::string comment;  // UTF-8, empty when none
    // What the comp keeps of each layer: whether it shows; where it lies;
    // its blend mode, opacities and effects.
    bool visibility = false, position = false, appearance = false;
};

struct LayerComps {
    std::vector<LayerComp> comps;  // in the order stored
    // The comp the editor applied last, when it names one of them.
    std::optional<uint32_t> lastApplied;
};

// Empty for a document without comps. The list lives as long as the document.
const LayerComps& layerComps(const Document& doc);

// The document as the comp shows it: every layer's state for that comp, for
// what the comp keeps, in place of the stored one; a layer the comp has no
// state for as stored. It shares doc's bytes, which must outlive it. Throws
// psd::Error for an id none of the comps has or a damaged layer state.
std::unique_ptr<Document> documentInComp(const Document& doc, uint32_t compId);

}  // namespace psd
