/*
 * Plans a run without writing a picture: for each document it lists the pictures to make, the
 * files they are to have, or the reason they get none. PlanBatch opens the documents one by one
 * through PlanPath, which plans a document once as stored or once per chosen layer comp. PlanShown
 * then picks the walks the settings ask for, and DocumentPlanner goes down the layer tree, handing
 * a WalkPlace from group to group. One OutputNames serves the whole run; its documents must be
 * protected before the first name is claimed, and beginDocument comes before a document's own
 * claims.
 */
#include "export/batch/plan.h"

#include "export/batch/layer_contents.h"
#include "export/batch/render_scopes.h"
#include "export/output_names.h"
#include "export/source_document.h"
#include "platform/app_error.h"
#include "psd/errors.h"
#include "psd/read/smart_object.h"

#include <algorithm>
#include <optional>

namespace {

// The kinds whose contents entry() reads when the settings ask for contents.
bool HasContents(psd::LayerKind kind) {
    return kind == psd::LayerKind::Text || kind == psd::LayerKind::SmartObject;
}

// Whether --only and --skip leave the picture at `path` in the run, and
// --only-kind and --skip-kind one of its kind.
bool Chosen(const BatchSettings& settings, const QString& path, psd::LayerKind kind) {
    const auto has = [kind](const std::vector<psd::LayerKind>& kinds) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    if (!settings.onlyKinds.empty() && !has(settings.onlyKinds))
        return false;
    if (has(settings.skipKinds))
        return false;
    if (!settings.only.empty() && !AnyMatches(settings.only, path))
        return false;
    return !AnyMatches(settings.skip, path);
}

// Where the walk is: the enclosing groups and what they make of a layer below.
struct WalkPlace {
    QStringList groups;
    // False as soon as one enclosing group is hidden, whatever the groups further in say.
    bool groupsShown = true;
    bool namesUsable = true;  // every enclosing group's name can be part of a file name
    QString unusable;         // why not, when not
    // The indices of the enclosing groups from the top down, each counted from 1 among its
    // siblings.
    std::vector<int> place;
    // The innermost artboard enclosing the layers below, when there is one:
    // its name, and its rectangle or why it cannot be read.
    std::optional<QString> artboard;
    // Empty while `artboard` is set means the rectangle could not be read; `artboardProblem` then
    // tells why.
    std::optional<QRect> artboardRect;
    QString artboardProblem;
};

// Whether a group is an artboard, and the artboard as read; a damaged one
// is an artboard all the same, which every render of it fails.
struct ArtboardRead {
    // True with no `artboard` beside it marks a damaged one, with the reason in `problem`.
    bool is = false;
    std::optional<psd::Artboard> artboard;
    QString problem;
};

// An inverted rectangle shows nothing.
QRect RectOf(const psd::Artboard& a) {
    // A left of 100 with a right of 40 gives width 0 instead of -60, so the rectangle is empty but
    // keeps its top left corner.
    return QRect(QPoint(a.left, a.top),
                 QSize(std::max(0, a.right - a.left), std::max(0, a.bottom - a.top)));
}

// The facts' right and bottom lie one past the last pixel, while QRect::right() is the last pixel
// itself. With left 10 and width 5 this stores 15, where r.right() would give 14.
void SetFacts(LayerFacts& facts, QRect r) {
    facts.left = r.left();
    facts.top = r.top();
    facts.right = r.left() + r.width();
    facts.bottom = r.top() + r.height();
}

// Plans one document as one source shows it. It keeps references to the document, the names, the
// settings and the source, so they must outlive it, and the walks append what they find to the
// document in tree order.
class DocumentPlanner {
public:
    DocumentPlanner(BatchDocument& document, OutputNames& names, const BatchSettings& settings,
                    const SourceDocument& source)
        : document_(document),
          names_(names),
          settings_(settings),
          source_(source),
          around_(LayersAroundIn(source.layers(), settings.underlays, settings.overlays)) {
        // Without under- or overlays the lists below stay empty, and around() gives back the paths
        // it was handed.
        if (around_.all->empty())
            return;
        const psd::RenderScope under = ScopeOf(around_.under), over = ScopeOf(around_.over);
        // Gathered once here, because the same layers surround each picture of the document.
        aroundUnrendered_ = source.unrendered(under) + source.unrendered(over);
        underPaths_ = ShownLayerPaths(source.layers(), {}, under);
        overPaths_ = ShownLayerPaths(source.layers(), {}, over);
    }

    // Hidden layers are planned too, with `shown` false; InRun is what tells them apart under
    // visibleOnly.
    void walk(const std::vector<psd::LayerNode>& nodes, const WalkPlace& here) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            const int index = int(i) + 1;
            const psd::LayerNode& node = nodes[i];
            // A group above the merging depth is entered even when it is not chosen itself, since
            // a layer inside it may be. At the merging depth the group is treated like a layer: it
            // must be chosen, and the walk goes no deeper.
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

    // Every artboard at any depth, one picture each, and nothing else.
    void walkArtboards(const std::vector<psd::LayerNode>& nodes, const WalkPlace& here) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            const int index = int(i) + 1;
            const psd::LayerNode& node = nodes[i];
            if (!node.isGroup)
                continue;
            const ArtboardRead read = readArtboard(node);
            // Noted before the choice is made, so a document whose artboards are all filtered out
            // still counts as having some.
            foundArtboard_ = foundArtboard_ || read.is;
            if (read.is && chosen(node, here))
                artboardPicture(node, index, here, read);
            // The walk goes on below an artboard as well as below a plain group, chosen or not, so
            // nested artboards are found.
            WalkPlace inside = enter(here, node, read);
            inside.place.push_back(index);
            walkArtboards(node.children, inside);
        }
    }

    bool foundArtboard() const { return foundArtboard_; }

    // The files the chosen smart objects embed, each once, named where the
    // template puts the first layer that places it.
    void embeddedFiles(const std::vector<psd::LayerNode>& nodes, const WalkPlace& here) {
        // Groups are entered whether chosen or not; only the smart object's own path and kind
        // decide. Hidden ones are dropped right here under visibleOnly, as embedded files are not
        // entries InRun could judge.
        for (size_t i = 0; i < nodes.size(); ++i) {
            const int index = int(i) + 1;
            const psd::LayerNode& node = nodes[i];
            if (node.isGroup) {
                WalkPlace inside = enter(here, node, readArtboard(node));
                inside.place.push_back(index);
                embeddedFiles(node.children, inside);
            } else if (source_.kind(node) == psd::LayerKind::SmartObject && chosen(node, here) &&
                       (!settings_.visibleOnly || IsShown(node.visible, here.groupsShown))) {
                embeddedFile(node, index, here);
            }
        }
    }

    // The document rendered whole, named after it.
    void composite() {
        BatchLayer entry;
        entry.kind = BatchLayer::Kind::Composite;
        entry.name = DocumentBaseName(document_.path);
        entry.facts.right = document_.width;
        entry.facts.bottom = document_.height;
        // A default scope stands for the whole document, with no layer singled out.
        entry.unrendered = source_.unrendered(psd::RenderScope{});
        entry.holds = ShownLayerPaths(source_.layers(), {}, psd::RenderScope{});
        // Parsed once, at the first call. Dereferencing the result relies on the constant being a
        // valid template, so an edit to it must keep it one.
        static const NameTemplate kComposite =
            *NameTemplate::parse(NameTemplate::kComposite, nullptr);
        static const NameTemplate kInComp =
            *NameTemplate::parse(NameTemplate::kCompositeInComp, nullptr);
        NameTemplate::Fields fields;
        fields.doc = entry.name;
        fields.comp = compName();
        claimFiles(entry, document_.comp ? kInComp : kComposite, fields);
        add(std::move(entry));
    }

private:
    // Tests the full path, groups included, so a glob is matched against where the layer lies and
    // not against its bare name.
    bool chosen(const psd::LayerNode& node, const WalkPlace& here) const {
        return Chosen(settings_, LayerPath(here.groups, QString::fromStdString(node.name)),
                      source_.kind(node));
    }

    bool merges(const WalkPlace& here) const {
        // Depth 1 merges the top groups: `here.groups` is empty there, and 0 + 1 equals 1. Depth 2
        // merges the groups directly inside those. Depth 0 turns merging off.
        return settings_.mergeGroupDepth > 0 &&
               here.groups.size() + 1 == qsizetype(settings_.mergeGroupDepth);
    }

    // A group written as one picture of what it shows, at the bounds of that.
    void mergedGroup(const psd::LayerNode& node, int index, const WalkPlace& here) {
        BatchLayer planned = entry(node, index, here);
        planned.kind = BatchLayer::Kind::MergedGroup;
        const ArtboardRead read = readArtboard(node);
        const WalkPlace inside = enter(here, node, read);
        planned.artboard = read.artboard;
        const psd::RenderScope scope = GroupScope(node, around_.all);
        // A failure to find the bounds marks this picture alone as unreadable, and the rest of the
        // document is still planned.
        try {
            const psd::RenderBounds shown = source_.shownBounds(scope);
            planned.facts.left = shown.left;
            planned.facts.top = shown.top;
            // An empty result becomes a rectangle of no size at its left and top. Otherwise left
            // 20 with width 30 gives right 50, one past the last pixel.
            planned.facts.right = shown.empty() ? shown.left : shown.left + shown.width;
            planned.facts.bottom = shown.empty() ? shown.top : shown.top + shown.height;
        } catch (...) {
            planned.unreadable = true;
            planned.reason = describeException(std::current_exception()).description;
        }
        planned.unrendered = source_.unrendered(scope) + aroundUnrendered_;
        planned.holds = around(ShownLayerPaths(node.children, inside.groups, scope));
        // A merged artboard lies on its own rectangle.
        placeOnArtboard(planned, inside);
        // The two places differ on purpose: `here` keeps the group's own name out of {groups},
        // while `inside` lets a group that is itself an artboard fill {artboard}. Placing comes
        // first because a reason it sets keeps nameAndAdd from claiming files.
        nameAndAdd(std::move(planned), here, inside.artboard);
    }

    // An artboard on its own, over its rectangle, as a merged group is
    // rendered; hidden ones too.
    void artboardPicture(const psd::LayerNode& node, int index, const WalkPlace& here,
                         const ArtboardRead& read) {
        BatchLayer planned = entry(node, index, here);
        planned.kind = BatchLayer::Kind::Artboard;
        planned.artboard = read.artboard;
        const WalkPlace inside = enter(here, node, read);
        // The size is the artboard's stored rectangle, not the bounds of what it shows, so an
        // artboard with little on it keeps its full size.
        if (read.artboard) {
            SetFacts(planned.facts, RectOf(*read.artboard));
        } else {
            planned.unreadable = true;
            planned.reason = read.problem;
        }
        const psd::RenderScope scope = GroupScope(node, around_.all);
        planned.unrendered = source_.unrendered(scope) + aroundUnrendered_;
        planned.holds = around(ShownLayerPaths(node.children, inside.groups, scope));
        // walkArtboards lists no groups, so a group name that cannot be used has to be told at the
        // picture itself. A read failure found earlier is kept.
        if (!here.namesUsable && planned.reason.isEmpty())
            planned.reason = here.unusable;
        nameAndAdd(std::move(planned), here, inside.artboard);
    }

    // The place below a group: its name among the groups, its visibility,
    // and the artboard it is, if it is one.
    static WalkPlace enter(const WalkPlace& here, const psd::LayerNode& node,
                           const ArtboardRead& read) {
        // Works on a copy, so the siblings that follow still see the old place. The group's index
        // is not added to `place` here; callers that walk on below do that themselves.
        const QString name = QString::fromStdString(node.name);
        WalkPlace inside = here;
        inside.groups.append(name);
        inside.groupsShown = IsShown(node.visible, here.groupsShown);
        // The outermost unusable name is the one told: once `namesUsable` is false, names further
        // in no longer replace the reason.
        if (here.namesUsable && !IsUsableName(name)) {
            inside.namesUsable = false;
            inside.unusable = UnusableNameReason(name);
        }
        if (read.is) {
            inside.artboard = name;
            // Cleared first, so that a damaged artboard inside another does not take over the
            // outer one's rectangle.
            inside.artboardRect.reset();
            if (read.artboard)
                inside.artboardRect = RectOf(*read.artboard);
            inside.artboardProblem = read.problem;
        }
        return inside;
    }

    void embeddedFile(const psd::LayerNode& node, int index, const WalkPlace& here) {
        const psd::Document* doc = source_.engineDocument();
        // Without an engine document there is no smart object to resolve, and the layer is passed
        // over without an entry.
        if (!doc)
            return;
        const QString name = QString::fromStdString(node.name);
        const QString path = LayerPath(here.groups, name);
        std::optional<psd::SmartObjectRef> placed;
        try {
            placed = psd::smartObjectOf(*doc, node);
        } catch (const psd::Error& error) {
            // The failure is listed under the layer's path and has no id. Its outcome also keeps
            // it out of the search for known files below.
            EmbeddedFile failed;
            failed.layers = {path};
            failed.outcome = EmbeddedFile::Outcome::Failed;
            failed.reason = QStringLiteral("Cannot read the smart object of \"%1\": %2")
                                .arg(path, QString::fromUtf8(error.what()));
            document_.embedded.push_back(std::move(failed));
            return;
        }
        // Only files stored inside the document are extracted; a layer whose file is linked or
        // absent gives no entry.
        if (!placed || !placed->file || !placed->file->embedded())
            return;
        const QString id = QString::fromStdString(placed->uniqueId);
        // Layers that place the same file share its id. With two such layers, the first claims a
        // name and the second only adds its path to `layers`, so the file is listed once.
        for (EmbeddedFile& known : document_.embedded)
            if (known.uniqueId == id && known.outcome == EmbeddedFile::Outcome::Planned) {
                known.layers.append(path);
                return;
            }
        EmbeddedFile file;
        file.uniqueId = id;
        file.fileName = QString::fromStdString(placed->file->fileName);
        file.offset = placed->file->data.offset;
        file.length = placed->file->data.length;
        file.layers = {path};
        // The stored file name is made safe before it is joined to the folder, and `madeSafe` is
        // filled along the way. `fileName` keeps the stored form beside it.
        const QString safe = SafeEmbeddedFileName(file.fileName, &file.madeSafe);
        file.file = names_.claim(folderOfLayer(name, index, here) + safe);
        document_.embedded.push_back(std::move(file));
    }

    // Where the template puts a layer's files: the output folder, and the
    // folders its name makes there.
    QString folderOfLayer(const QString& name, int index, const WalkPlace& here) const {
        // An embedded file has a name of its own, so a layer or group name that cannot be used
        // costs it only the folders, not the file.
        if (!settings_.names || !here.namesUsable || !IsUsableName(name))
            return outputFolder();
        NameTemplate::Fields fields;
        fields.doc = DocumentBaseName(document_.path);
        fields.groups = here.groups;
        fields.index = index;
        fields.name = name;
        fields.artboard = here.artboard.value_or(QString());
        fields.comp = compName();
        QString problem;
        const QString expanded = settings_.names->expand(fields, &problem);
        // Keeps what lies before the last "/", that slash included: "Menu/Play" gives "Menu/",
        // while "Play" gives nothing and stays in the output folder. A template that fails to
        // expand gives an empty string and ends there too.
        const qsizetype slash = expanded.lastIndexOf(QLatin1Char('/'));
        return outputFolder() + (slash < 0 ? QString() : expanded.left(slash + 1));
    }

    ArtboardRead readArtboard(const psd::LayerNode& node) const {
        if (!node.isGroup)
            return {};
        try {
            std::optional<psd::Artboard> artboard = source_.artboard(node);
            // Members in braces are initialised from left to right, so has_value() is read before
            // the artboard is moved from.
            return {artboard.has_value(), std::move(artboard), {}};
        } catch (...) {
            // Told as an artboard although nothing could be read, so that the pictures depending
            // on its rectangle fail with this reason instead of being made as if there were none.
            return {true, std::nullopt, describeException(std::current_exception()).description};
        }
    }

    // A group the walk enters. It is listed (without a file) when it is
    // chosen itself or holds what is, before what it holds.
    void group(const psd::LayerNode& node, int index, const WalkPlace& here) {
        // Enters the group first and lists it afterwards, because whether it is listed can depend
        // on what the walk below adds.
        const QString name = QString::fromStdString(node.name);
        const ArtboardRead read = readArtboard(node);
        WalkPlace inside = enter(here, node, read);
        inside.place.push_back(index);
        BatchLayer listed = entry(node, index, here);
        listed.artboard = read.artboard;
        // Told once, at the outermost group with an unusable name. The copy goes among the layers
        // as a failure, while `listed` carries the same reason among the groups; pictures below
        // then get no file and no reason for the name.
        if (here.namesUsable && !IsUsableName(name)) {
            BatchLayer refused = listed;
            refused.group = true;
            refused.reason = UnusableNameReason(name);
            listed.reason = refused.reason;
            add(std::move(refused));
        }
        // Counted after the refused copy is added, so that the copy does not pass for something
        // the group holds.
        const size_t groupsBefore = document_.groups.size();
        const size_t layersBefore = document_.layers.size();
        walk(node.children, inside);
        const bool holdsListed =
            document_.groups.size() > groupsBefore || document_.layers.size() > layersBefore;
        // Inner groups were appended during the walk, so this one is inserted at the old end to
        // stand before them: with [A] listed and B holding B1, the walk gives [A, B1] and the
        // insertion [A, B, B1]. Under visibleOnly a hidden group is not listed, though its layers
        // were walked.
        if (listed.shown || !settings_.visibleOnly)
            if (holdsListed || chosen(node, here))
                document_.groups.insert(document_.groups.begin() + qsizetype(groupsBefore),
                                        std::move(listed));
    }

    void layer(const psd::LayerNode& node, int index, const WalkPlace& here) {
        BatchLayer planned = entry(node, index, here);
        // The layer's own picture adds nothing here; only the layers rendered around it can leave
        // something out.
        planned.unrendered = aroundUnrendered_;
        if (!around_.all->empty())
            planned.holds = around({LayerPath(planned.groups, planned.name)});
        placeOnArtboard(planned, here);
        nameAndAdd(std::move(planned), here, here.artboard);
    }

    // With --artboard-canvas, a picture inside an artboard is laid on its
    // rectangle; it fails where that cannot be read or shows nothing.
    void placeOnArtboard(BatchLayer& planned, const WalkPlace& here) const {
        // A picture that already has a reason keeps it, and one outside an artboard is left as it
        // is.
        if (!settings_.artboardCanvas || !here.artboard || !planned.reason.isEmpty())
            return;
        if (!here.artboardRect)
            planned.reason = here.artboardProblem;
        else if (here.artboardRect->isEmpty())
            planned.reason =
                QStringLiteral("The artboard \"%1\" shows nothing: its rectangle is empty")
                    .arg(*here.artboard);
        else
            planned.artboardRect = here.artboardRect;
    }

    // The picture gets its files, or the reason it cannot: its own name, or
    // (already told at the group) an enclosing group's, that no file takes,
    // or what else fails it. `artboard` is what {artboard} names.
    void nameAndAdd(BatchLayer planned, const WalkPlace& here,
                    const std::optional<QString>& artboard) {
        // A name of its own that cannot be used replaces a reason set earlier, such as one from
        // the artboard.
        if (here.namesUsable && !IsUsableName(planned.name))
            planned.reason = UnusableNameReason(planned.name);
        else if (here.namesUsable && planned.reason.isEmpty() && planned.facts.hasPixels())
            claimFile(planned, here, artboard.value_or(QString()));
        // Added in each case, so a picture without files still appears in the plan.
        add(std::move(planned));
    }

    // Keeps the stacking order: what lies beneath, the picture, what lies above.
    QStringList around(const QStringList& paths) const { return underPaths_ + paths + overPaths_; }

    QString outputFolder() const {
        return OutputFolderPrefix(settings_.outputFolder) + document_.subfolder;
    }

    // The files the template names for the picture, one per scale, claimed;
    // or why there are none.
    void claimFile(BatchLayer& planned, const WalkPlace& here, const QString& artboard) {
        static const NameTemplate kToday = *NameTemplate::parse(NameTemplate::kDefault, nullptr);
        static const NameTemplate kInComp =
            *NameTemplate::parse(NameTemplate::kDefaultInComp, nullptr);
        NameTemplate::Fields fields;
        fields.doc = DocumentBaseName(document_.path);
        fields.groups = here.groups;
        fields.index = planned.index;
        fields.name = planned.name;
        fields.artboard = artboard;
        fields.comp = compName();
        // A template given by the user is taken as it is, even in a comp. Only the built-in names
        // switch to the form with {comp}, which keeps the pictures of different comps apart by
        // name.
        claimFiles(planned,
                   settings_.names  ? *settings_.names
                   : document_.comp ? kInComp
                                    : kToday,
                   fields);
    }

    QString compName() const { return document_.comp ? document_.comp->name : QString(); }

    // Takes the fields by value because it sets the scale on them for each file.
    void claimFiles(BatchLayer& planned, const NameTemplate& names, NameTemplate::Fields fields) {
        std::vector<QString> wanted;
        // All the names are expanded before one is claimed, so a scale that yields no name fails
        // the picture without using up names for the others.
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
        // `wanted` runs parallel to the scales. Scales 1 and 2 with "{name}{scale}" ask for "Play"
        // and "Play@2x", each with the format's extension.
        for (size_t i = 0; i < wanted.size(); ++i)
            planned.files.push_back({settings_.scales[i], names_.claim(wanted[i]), {}});
        // Needs at least one scale in the settings, since front() on an empty list is undefined.
        planned.file = planned.files.front().file;
    }

    void add(BatchLayer layer) {
        // The document collects what its pictures leave out, each item once, in the order first
        // met.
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
        // A visible layer inside a hidden group counts as not shown.
        entry.shown = IsShown(node.visible, here.groupsShown);
        entry.inArtboard = here.artboard;
        entry.place = here.place;
        // The full way from the top: the third layer in the first group of the second top group
        // has {2, 1, 3}.
        entry.place.push_back(index);
        entry.layerKind = source_.kind(node);
        // Contents are read only on request and only for text and smart objects; otherwise
        // `contents` stays empty.
        if (settings_.readContents && HasContents(entry.layerKind))
            if (const psd::Document* doc = source_.engineDocument())
                entry.contents = std::make_shared<const LayerContents>(ContentsOf(*doc, node));
        return entry;
    }

    BatchDocument& document_;
    // Shared with the other documents of the run, so claims made here count for them as well.
    OutputNames& names_;
    const BatchSettings& settings_;
    const SourceDocument& source_;
    LayersAround around_;
    QStringList aroundUnrendered_;  // what the under- and overlays leave out
    QStringList underPaths_, overPaths_;
    bool foundArtboard_ = false;
};

// The document's pictures, planned over the source it is shown as.
void PlanShown(BatchDocument& document, OutputNames& names, const BatchSettings& settings,
               const SourceDocument& source) {
    document.width = source.width();
    document.height = source.height();
    WalkPlace top;
    DocumentPlanner planner(document, names, settings, source);
    // Artboards take precedence over the ordinary walk. A run over comps without them plans the
    // document whole and no single layers.
    if (settings.artboards) {
        planner.walkArtboards(source.layers(), top);
        document.noArtboards = !planner.foundArtboard();
    } else if (!settings.compositeOnly && !settings.comps) {
        planner.walk(source.layers(), top);
    }
    // Comes after the walk, so the layers claim their names first and the whole picture stands
    // last in the list.
    if (settings.composite || settings.compositeOnly || (settings.comps && !settings.artboards))
        planner.composite();
    if (settings.extractSmartObjects)
        planner.embeddedFiles(source.layers(), top);
}

std::vector<BatchComp> CompsOf(const SourceDocument& source) {
    const psd::LayerComps& comps = source.comps();
    std::vector<BatchComp> facts;
    for (const psd::LayerComp& comp : comps.comps)
        facts.push_back({QString::fromStdString(comp.name), comp.id,
                         QString::fromStdString(comp.comment), comp.visibility, comp.position,
                         comp.appearance, comps.lastApplied == comp.id});
    return facts;
}

// The comps the run shows the document in, in the document's order; a
// warning for each glob that matches none of them.
std::vector<BatchComp> ChosenComps(const std::vector<BatchComp>& comps,
                                   const BatchSettings& settings, QStringList& warnings) {
    if (comps.empty()) {
        warnings.append(QStringLiteral("no layer comps"));
        return {};
    }
    std::vector<BatchComp> chosen;
    // Going over the comps rather than the globs keeps the document's order and takes a comp once
    // even when two globs match it. With no globs, every comp is taken.
    for (const BatchComp& comp : comps)
        if (settings.inComps.empty() || AnyMatches(settings.inComps, comp.name))
            chosen.push_back(comp);
    for (const LayerGlob& glob : settings.inComps) {
        // Each glob is tried alone, so that one without a match is told even when another has
        // found comps.
        const bool matches = std::any_of(comps.begin(), comps.end(), [&](const BatchComp& comp) {
            return AnyMatches({glob}, comp.name);
        });
        if (!matches)
            warnings.append(QStringLiteral("no layer comp matches \"%1\"").arg(glob.pattern()));
    }
    return chosen;
}

// The document as stored, or once in each chosen comp.
void PlanPath(BatchDocument document, OutputNames& names, const BatchSettings& settings,
              std::vector<BatchDocument>& planned) {
    // A document that cannot be opened enters the plan with its error and no pictures, and the run
    // goes on with the next.
    std::unique_ptr<SourceDocument> source;
    try {
        source = SourceDocument::open(document.path);
        // The comps are also read when only contents are asked for, so that the plan can list them
        // without showing the document in them.
        if (InComps(settings) || settings.readContents)
            document.comps = CompsOf(*source);
    } catch (...) {
        names.beginDocument(document.path);
        document.error = describeException(std::current_exception()).description;
        planned.push_back(std::move(document));
        return;
    }
    if (!InComps(settings)) {
        names.beginDocument(document.path);
        PlanShown(document, names, settings, *source);
        planned.push_back(std::move(document));
        return;
    }
    const std::vector<BatchComp> chosen = ChosenComps(document.comps, settings, document.warnings);
    // Nothing matched, so the document is planned with its size and the warnings but no pictures.
    if (chosen.empty()) {
        document.width = source->width();
        document.height = source->height();
        planned.push_back(std::move(document));
        return;
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
        // Each comp gets a copy of the document as it was before planning, so the pictures of one
        // do not end up in another.
        BatchDocument shown = document;
        if (i > 0)
            shown.warnings.clear();  // told once, with the first
        // Set before planning, because the templates and {comp} read it from the document.
        shown.comp = chosen[i];
        // The names of one comp are those of a document of their own.
        names.beginDocument(document.path + QLatin1Char('\n') + QString::number(chosen[i].id));
        // Caught per comp: one that fails leaves its error in its own entry, and the others are
        // still planned.
        try {
            if (!IsUsableName(chosen[i].name))
                throw AppError(ErrorNumber::DocumentError,
                               QStringLiteral("The layer comp name \"%1\" cannot be part of a "
                                              "file name")
                                   .arg(chosen[i].name));
            PlanShown(shown, names, settings, *source->inComp(chosen[i].id));
        } catch (...) {
            shown.error = describeException(std::current_exception()).description;
        }
        planned.push_back(std::move(shown));
    }
}

}  // namespace

// Applies the same choice as the planner, now to an entry already planned, and adds the visibility
// test that the walk leaves open.
bool InRun(const BatchLayer& layer, const BatchSettings& settings) {
    // A group is planned only to fail, and the composite is no layer of the tree.
    if (layer.group || layer.kind == BatchLayer::Kind::Composite)
        return true;
    if (!layer.shown && settings.visibleOnly)
        return false;
    return Chosen(settings, LayerPath(layer.groups, layer.name), layer.layerKind);
}

BatchPlan PlanBatch(const QStringList& paths, const BatchSettings& settings,
                    const QStringList& subfolders) {
    // One set of names for the whole run, so that files of different documents going to the same
    // folder are claimed against each other.
    OutputNames names;
    // Every document is kept from being written over before the first name is given.
    for (const QString& path : paths)
        names.protectDocument(path);
    BatchPlan plan;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        BatchDocument document;
        document.path = path;
        // A list shorter than the paths leaves the remaining documents directly in the output
        // folder. The subfolder is joined to the file name with nothing between, so one that is
        // not empty has to end in its own "/".
        document.subfolder = i < subfolders.size() ? subfolders[i] : QString();
        PlanPath(std::move(document), names, settings, plan.documents);
    }
    return plan;
}
