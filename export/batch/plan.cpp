#include "export/batch/plan.h"

#include "export/batch/render_scopes.h"
#include "export/output_names.h"
#include "export/source_document.h"
#include "platform/app_error.h"

namespace {

// Whether --only and --skip leave the picture at `path` in the run.
bool ChosenByPath(const BatchSettings& settings, const QString& path) {
    if (!settings.only.empty() && !AnyMatches(settings.only, path))
        return false;
    return !AnyMatches(settings.skip, path);
}

// Where the walk is: the enclosing groups and what they make of a layer below.
struct WalkPlace {
    QStringList groups;
    bool groupsShown = true;
    bool namesUsable = true;  // every enclosing group's name can be part of a file name
    std::vector<int> place;
};

class DocumentPlanner {
public:
    DocumentPlanner(BatchDocument& document, OutputNames& names, const BatchSettings& settings,
                    const SourceDocument& source)
        : document_(document),
          names_(names),
          settings_(settings),
          source_(source),
          around_(LayersAroundIn(source.layers(), settings.underlays, settings.overlays)) {
        if (around_.all->empty())
            return;
        const psd::RenderScope under = ScopeOf(around_.under), over = ScopeOf(around_.over);
        aroundUnrendered_ = source.unrendered(under) + source.unrendered(over);
        underPaths_ = ShownLayerPaths(source.layers(), {}, under);
        overPaths_ = ShownLayerPaths(source.layers(), {}, over);
    }

    void walk(const std::vector<psd::LayerNode>& nodes, const WalkPlace& here) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            const int index = int(i) + 1;
            const psd::LayerNode& node = nodes[i];
            if (node.isGroup && !merges(here))
                group(node, index, here);
            else if (!chosen(node, here))
                continue;
            else if (node.isGroup)
                mergedGroup(node, index, here);
            else if (!around_.all->count(&node))
                layer(node, index, here);
        }
    }

    // The document rendered whole, named after it.
    void composite() {
        BatchLayer entry;
        entry.kind = BatchLayer::Kind::Composite;
        entry.name = DocumentBaseName(document_.path);
        entry.facts.right = document_.width;
        entry.facts.bottom = document_.height;
        entry.unrendered = source_.unrendered(psd::RenderScope{});
        entry.holds = ShownLayerPaths(source_.layers(), {}, psd::RenderScope{});
        static const NameTemplate kComposite =
            *NameTemplate::parse(NameTemplate::kComposite, nullptr);
        NameTemplate::Fields fields;
        fields.doc = entry.name;
        claimFiles(entry, kComposite, fields);
        add(std::move(entry));
    }

private:
    bool chosen(const psd::LayerNode& node, const WalkPlace& here) const {
        return ChosenByPath(settings_, LayerPath(here.groups, QString::fromStdString(node.name)));
    }

    bool merges(const WalkPlace& here) const {
        return settings_.mergeGroupDepth > 0 &&
               here.groups.size() + 1 == qsizetype(settings_.mergeGroupDepth);
    }

    // A group written as one picture of what it shows, at the bounds of that.
    void mergedGroup(const psd::LayerNode& node, int index, const WalkPlace& here) {
        BatchLayer planned = entry(node, index, here);
        planned.kind = BatchLayer::Kind::MergedGroup;
        const psd::RenderScope scope = GroupScope(node, around_.all);
        const psd::RenderBounds shown = source_.shownBounds(scope);
        planned.facts.left = shown.left;
        planned.facts.top = shown.top;
        planned.facts.right = shown.empty() ? shown.left : shown.left + shown.width;
        planned.facts.bottom = shown.empty() ? shown.top : shown.top + shown.height;
        planned.unrendered = source_.unrendered(scope) + aroundUnrendered_;
        planned.holds = around(ShownLayerPaths(node.children, inside(here, node).groups, scope));
        nameAndAdd(std::move(planned), here);
    }

    static WalkPlace inside(const WalkPlace& here, const psd::LayerNode& node) {
        const QString name = QString::fromStdString(node.name);
        WalkPlace inside = here;
        inside.groups.append(name);
        inside.groupsShown = IsShown(node.visible, here.groupsShown);
        return inside;
    }

    void group(const psd::LayerNode& node, int index, const WalkPlace& here) {
        const QString name = QString::fromStdString(node.name);
        WalkPlace inside = DocumentPlanner::inside(here, node);
        inside.place.push_back(index);
        if (here.namesUsable && !IsUsableName(name)) {
            BatchLayer refused = entry(node, index, here);
            refused.group = true;
            refused.reason = UnusableNameReason(name);
            add(std::move(refused));
            inside.namesUsable = false;
        }
        walk(node.children, inside);
    }

    void layer(const psd::LayerNode& node, int index, const WalkPlace& here) {
        BatchLayer planned = entry(node, index, here);
        planned.unrendered = aroundUnrendered_;
        if (!around_.all->empty())
            planned.holds = around({LayerPath(planned.groups, planned.name)});
        nameAndAdd(std::move(planned), here);
    }

    // The picture gets its files, or the reason it cannot: its own name, or
    // (already told at the group) an enclosing group's, that no file takes.
    void nameAndAdd(BatchLayer planned, const WalkPlace& here) {
        if (here.namesUsable && !IsUsableName(planned.name))
            planned.reason = UnusableNameReason(planned.name);
        else if (here.namesUsable && planned.facts.hasPixels())
            claimFile(planned, here);
        add(std::move(planned));
    }

    QStringList around(const QStringList& paths) const { return underPaths_ + paths + overPaths_; }

    QString outputFolder() const {
        return OutputFolderPrefix(settings_.outputFolder) + document_.subfolder;
    }

    // The files the template names for the picture, one per scale, claimed;
    // or why there are none.
    void claimFile(BatchLayer& planned, const WalkPlace& here) {
        static const NameTemplate kToday = *NameTemplate::parse(NameTemplate::kDefault, nullptr);
        NameTemplate::Fields fields;
        fields.doc = DocumentBaseName(document_.path);
        fields.groups = here.groups;
        fields.index = planned.index;
        fields.name = planned.name;
        claimFiles(planned, settings_.names ? *settings_.names : kToday, fields);
    }

    void claimFiles(BatchLayer& planned, const NameTemplate& names, NameTemplate::Fields fields) {
        std::vector<QString> wanted;
        for (const double scale : settings_.scales) {
            fields.scale = scale;
            QString problem;
            const QString name = names.expand(fields, &problem);
            if (name.isEmpty()) {
                planned.reason =
                    problem.isEmpty() ? QStringLiteral("The name template gives no name") : problem;
                return;
            }
            wanted.push_back(outputFolder() + name + ExtensionOf(settings_.format));
        }
        for (size_t i = 0; i < wanted.size(); ++i)
            planned.files.push_back({settings_.scales[i], names_.claim(wanted[i]), {}});
        planned.file = planned.files.front().file;
    }

    void add(BatchLayer layer) {
        for (const QString& what : layer.unrendered)
            if (!document_.unrendered.contains(what))
                document_.unrendered.append(what);
        document_.layers.push_back(std::move(layer));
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
    const SourceDocument& source_;
    LayersAround around_;
    QStringList aroundUnrendered_;  // what the under- and overlays leave out
    QStringList underPaths_, overPaths_;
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
    DocumentPlanner planner(document, names, settings, *source);
    if (!settings.compositeOnly)
        planner.walk(source->layers(), top);
    if (settings.composite || settings.compositeOnly)
        planner.composite();
}

}  // namespace

bool InRun(const BatchLayer& layer, const BatchSettings& settings) {
    // A group is planned only to fail, and the composite is no layer of the tree.
    if (layer.group || layer.kind == BatchLayer::Kind::Composite)
        return true;
    if (!layer.shown && settings.visibleOnly)
        return false;
    return ChosenByPath(settings, LayerPath(layer.groups, layer.name));
}

BatchPlan PlanBatch(const QStringList& paths, const BatchSettings& settings,
                    const QStringList& subfolders) {
    OutputNames names;
    // Every document is kept from being written over before the first name is given.
    for (const QString& path : paths)
        names.protectDocument(path);
    BatchPlan plan;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        BatchDocument document;
        document.path = path;
        document.subfolder = i < subfolders.size() ? subfolders[i] : QString();
        PlanDocument(document, names, settings);
        plan.documents.push_back(std::move(document));
    }
    return plan;
}
