#pragma once

#include "export/batch/plan.h"

#include <QByteArray>

// The run described for asset pipelines, as JSON:
//   {"documents": [{"document": PATH, "width": W, "height": H, "layers": [
//       {"groups": [...], "name": ..., "index": K, "left": L, "top": T, "right": R,
//        "bottom": B, "visible": BOOL, "opacity": 0-255, "blendKey": "norm",
//        "file": NAME | "skipped": "no pixels" | "error": MESSAGE}, ...]}]}
// Documents in the given order; in each, every layer but groups the walk
// reached, in its order. A document that could not be opened has "error"
// and no layers.
// A picture that is an artboard (--artboards, or a merged group) has
// "artboard": true and "background": "white" | "black" | "transparent" |
// [r, g, b] (none when its colour cannot be read), its bounds its
// rectangle; every picture inside one has "inArtboard": its name.
// A document's layer comps, when it keeps any, are listed on its entry
// ("comps": [{"name", "id", "comment", "captured": {"visibility",
// "position", "appearance"}, "lastApplied": true (the one)}]); a document
// shown in comps (--comps, --in-comp) has one entry per comp, which and
// each of its pictures name ("comp": NAME), and "warnings" for what is no
// failure (a glob matching none of its comps).
// An interrupted run has "interrupted": true beside "documents", and each
// picture it did not finish "skipped": "interrupted" (with "files", the
// scales written, when some are).
// Files are named by their path relative to the output folder the run was given.
QByteArray BatchManifest(const std::vector<BatchDocument>& documents, const BatchSettings& settings,
                         bool interrupted = false);
