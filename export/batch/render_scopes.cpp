/*
 * Turns globs into sets of layer nodes, and those sets into the scopes that renders are asked for.
 * A set holds node addresses, so it fits only the tree it was collected from, and that tree must
 * outlive it. ScopeOf keeps just the layers of a set, GroupScope keeps all but them.
 */
#include "export/batch/render_scopes.h"

namespace {

// Visibility is not looked at, so hidden layers are found too; groups are walked but not tested
// themselves.
void Collect(const std::vector<psd::LayerNode>& layers, const QStringList& groups,
             const std::vector<LayerGlob>& globs, LayerSet& found) {
    for (const psd::LayerNode& layer : layers) {
        const QString name = QString::fromStdString(layer.name);
        if (layer.isGroup) {
            Collect(layer.children, groups + QStringList{name}, globs, found);
            continue;
        }
        if (AnyMatches(globs, LayerPath(groups, name)))
            found.insert(&layer);
    }
}

void SetArea(psd::RenderScope& scope, QRect area) {
    if (area.isEmpty())
        return;
    scope.left = area.left();
    scope.top = area.top();
    scope.width = area.width();
    scope.height = area.height();
}

}  // namespace

std::shared_ptr<const LayerSet> MatchingLayers(const std::vector<psd::LayerNode>& layers,
                                               const std::vector<LayerGlob>& globs) {
    // Never null, even without globs: callers dereference the result unchecked.
    auto found = std::make_shared<LayerSet>();
    if (!globs.empty())
        Collect(layers, {}, globs, *found);
    return found;
}

LayersAround LayersAroundIn(const std::vector<psd::LayerNode>& layers,
                            const std::vector<LayerGlob>& underlays,
                            const std::vector<LayerGlob>& overlays) {
    LayersAround around{MatchingLayers(layers, underlays), MatchingLayers(layers, overlays), {}};
    // A copy, so `under` stays as it is; a layer matched by both lists is in `all` once.
    auto all = std::make_shared<LayerSet>(*around.under);
    all->insert(around.over->begin(), around.over->end());
    around.all = std::move(all);
    return around;
}

psd::RenderScope ScopeOf(std::shared_ptr<const LayerSet> chosen, QRect area) {
    psd::RenderScope scope;
    // The capture shares ownership, keeping the set alive as long as the scope. An empty set
    // accepts no layer.
    scope.includes = [chosen](const psd::LayerNode& layer) { return chosen->count(&layer) > 0; };
    SetArea(scope, area);
    return scope;
}

psd::RenderScope GroupScope(const psd::LayerNode& group, std::shared_ptr<const LayerSet> left,
                            QRect area) {
    psd::RenderScope scope;
    scope.group = &group;
    // With nothing to leave out, `includes` stays unset, which ShownLayerPaths takes as accepting
    // every layer.
    if (left && !left->empty())
        scope.includes = [left](const psd::LayerNode& layer) { return left->count(&layer) == 0; };
    SetArea(scope, area);
    return scope;
}

QStringList ShownLayerPaths(const std::vector<psd::LayerNode>& layers, const QStringList& groups,
                            const psd::RenderScope& scope) {
    QStringList paths;
    for (const psd::LayerNode& layer : layers) {
        const QString name = QString::fromStdString(layer.name);
        // A hidden group drops its whole subtree, except the scope's own group, whose shown layers
        // are still listed.
        if (!layer.visible && &layer != scope.group)
            continue;
        if (layer.isGroup)
            paths += ShownLayerPaths(layer.children, groups + QStringList{name}, scope);
        else if (!scope.includes || scope.includes(layer))
            paths.append(LayerPath(groups, name));
    }
    return paths;
}
