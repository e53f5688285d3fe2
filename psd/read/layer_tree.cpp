// Records are stored bottom first; a bounding divider (type 3) opens a group and the
// record that names the group (type 1 or 2) closes it. Built with an explicit stack so
// no file can drive recursion, and nesting is bounded so no later walk can either.
#include "psd/read/records.h"

#include <algorithm>

namespace psd {
namespace {

LayerNode nodeFromRecord(const LayerRecord& record, int index) {
    LayerNode node;
    node.name = record.name;
    node.visible = record.visible;
    node.opacity = record.opacity;
    node.blendKey = record.blendKey;
    node.left = record.bounds.left;
    node.top = record.bounds.top;
    node.right = record.bounds.right;
    node.bottom = record.bounds.bottom;
    node.recordIndex = index;
    return node;
}

}  // namespace

std::vector<LayerNode> buildLayerTree(const std::vector<LayerRecord>& records) {
    // open[0] collects the top level; each further entry is a group still being filled.
    std::vector<LayerNode> open(1);
    for (size_t i = 0; i < records.size(); ++i) {
        const LayerRecord& record = records[i];
        switch (record.section) {
        case SectionType::BoundingDivider:
            if (open.size() > kMaxGroupNesting)
                throw Error("layer records: groups nested deeper than " +
                            std::to_string(kMaxGroupNesting));
            open.emplace_back();
            break;
        case SectionType::OpenFolder:
        case SectionType::ClosedFolder: {
            LayerNode group = nodeFromRecord(record, int(i));
            group.isGroup = true;
            if (open.size() > 1) {  // without a divider below, the group is empty
                group.children = std::move(open.back().children);
                open.pop_back();
            }
            open.back().children.push_back(std::move(group));
            break;
        }
        case SectionType::None:
            open.back().children.push_back(nodeFromRecord(record, int(i)));
            break;
        }
    }
    // Dividers never closed: their layers belong to the enclosing level.
    while (open.size() > 1) {
        std::vector<LayerNode> orphans = std::move(open.back().children);
        open.pop_back();
        auto& parent = open.back().children;
        std::move(orphans.begin(), orphans.end(), std::back_inserter(parent));
    }
    // Bottom first so far; reverse every level to topmost first.
    std::vector<std::vector<LayerNode>*> pending{&open[0].children};
    while (!pending.empty()) {
        std::vector<LayerNode>* level = pending.back();
        pending.pop_back();
        std::reverse(level->begin(), level->end());
        for (LayerNode& node : *level)
            if (node.isGroup)
                pending.push_back(&node.children);
    }
    return std::move(open[0].children);
}

}  // namespace psd
