#include "export/layer_facts.h"

#include "psd/read/document.h"

LayerFacts FactsOf(const psd::LayerNode& node) {
    LayerFacts facts;
    facts.left = node.left;
    facts.top = node.top;
    facts.right = node.right;
    facts.bottom = node.bottom;
    facts.visible = node.visible;
    facts.opacity = node.opacity;
    facts.blendKey = QString::fromLatin1(node.blendKey.data(), qsizetype(node.blendKey.size()));
    return facts;
}
