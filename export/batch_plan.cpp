#include "export/batch_plan.h"

#include "export/output_names.h"
#include "export/source_document.h"
#include "platform/app_error.h"

namespace {

// Where the walk is: the enclosing groups and what they make of a layer below.
struct WalkPlace {
    QStringList groups;
    QString prefix;  // the name prefix of the layers here
    bool groupsShown = true;
    bool namesUsable = true;  // every enclosing group's name can be part of a file name
    std::vector<int> place;
};

class DocumentPlanner {
public:
    DocumentPlanner(BatchDocument& document, OutputNames& names, const BatchSettings& settings)
        : document_(document), names_(names), settings_(settings) {}

    void walk(const std::vector<psd::LayerNode>& nodes, const WalkPlace& here) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            const int index = int(i) + 1;
            if (nodes[i].isGroup)
                group(nodes[i], index, here);
            else
                layer(nodes[i], index, here);
        }
    }

private:
    void group(const psd::LayerNode& node, int index, const WalkPlace& here) {
        const QString name = QString::fromStdString(node.name);
        WalkPlace inside = here;
        inside.groups.append(name);
        inside.prefix = GroupPrefix(here.prefix, name);
        inside.groupsShown = IsShown(node.visible, here.groupsShown);
        inside.place.push_back(index);
        if (here.namesUsable && !IsUsableName(name)) {
            BatchLayer refused = entry(node, index, here);
            refused.group = true;
            refused.reason = UnusableNameReason(name);
            document_.layers.push_back(std::move(refused));
            inside.namesUsable = false;
        }
        walk(node.children, inside);
    }

    void layer(const psd::LayerNode& node, int index, const WalkPlace& here) {
        BatchLayer planned = entry(node, index, here);
        if (!here.namesUsable) {
            document_.layers.push_back(std::move(planned));
            return;
        }
        if (!IsUsableName(planned.name))
            planned.reason = UnusableNameReason(planned.name);
        else if (planned.facts.hasPixels())
            planned.file = names_.claim(LayerOutputPath(settings_.outputFolder, here.prefix, index,
                                                        planned.name, settings_.format));
        document_.layers.push_back(std::move(planned));
    }

    BatchLayer entry(const psd::LayerNode& node, int index, const WalkPlace& here) const {
        BatchLayer entry;
        entry.groups = here.groups;
        entry.name = QString::fromStdString(node.name);
        entry.index = index;
        entry.facts = FactsOf(node);
        entry.shown = IsShown(node.visible, here.groupsShown);
        entry.place = here.place;
        entry.place.push_back(index);
        return entry;
    }

    BatchDocument& document_;
    OutputNames& names_;
    const BatchSettings& settings_;
};

void PlanDocument(BatchDocument& document, OutputNames& names, const BatchSettings& settings) {
    names.beginDocument(document.path);
    std::unique_ptr<SourceDocument> source;
    try {
        source = SourceDocument::open(document.path);
    } catch (...) {
        document.error = describeException(std::current_exception()).description;
        return;
    }
    document.width = source->width();
    document.height = source->height();
    WalkPlace top;
    top.prefix = DocumentBaseName(document.path);
    DocumentPlanner(document, names, settings).walk(source->layers(), top);
}

}  // namespace

BatchPlan PlanBatch(const QStringList& paths, const BatchSettings& settings) {
    OutputNames names;
    // Every document is kept from being written over before the first name is given.
    for (const QString& path : paths)
        names.protectDocument(path);
    BatchPlan plan;
    for (const QString& path : paths) {
        BatchDocument document;
        document.path = path;
        PlanDocument(document, names, settings);
        plan.documents.push_back(std::move(document));
    }
    return plan;
}
