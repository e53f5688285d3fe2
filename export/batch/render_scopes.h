#pragma once

// The renders the command line asks of a document: the layers a set of globs
// chooses (--underlay, --overlay), a group on its own (--merge-groups), the
// whole document (--composite).

#include "export/batch/layer_glob.h"
#include "psd/render/render.h"

#include <QRect>

#include <memory>
#include <unordered_set>
#include <vector>

using LayerSet = std::unordered_set<const psd::LayerNode*>;

// The layers (not groups) of the tree whose path one of the globs matches.
std::shared_ptr<const LayerSet> MatchingLayers(const std::vector<psd::LayerNode>& layers,
                                               const std::vector<LayerGlob>& globs);

// The layers a document's pictures are laid between (--underlay, --overlay),
// and both together.
struct LayersAround {
    std::shared_ptr<const LayerSet> under, over, all;
};
LayersAround LayersAroundIn(const std::vector<psd::LayerNode>& layers,
                            const std::vector<LayerGlob>& underlays,
                            const std::vector<LayerGlob>& overlays);

// Only the chosen layers, over `area` (empty: the canvas).
psd::RenderScope ScopeOf(std::shared_ptr<const LayerSet> chosen, QRect area = {});

// The group alone, leaving out the layers in `left` (may be null), over `area`.
psd::RenderScope GroupScope(const psd::LayerNode& group, std::shared_ptr<const LayerSet> left,
                            QRect area = {});

// The paths of the layers a render of the scope draws from: shown, and
// accepted by it. `groups` are the groups enclosing `layers`.
QStringList ShownLayerPaths(const std::vector<psd::LayerNode>& layers, const QStringList& groups,
                            const psd::RenderScope& scope);
