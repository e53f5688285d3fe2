#include "export/batch/run.h"

#include "export/batch/embedded_files.h"
#include "export/batch/layer_encoders.h"
#include "export/batch/picture_steps.h"
#include "export/batch/render_scopes.h"
#include "export/source_document.h"
#include "pictures/pixel_workers.h"
#include "pictures/stop_request.h"
#include "platform/app_error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace {

QString DescribeCurrentException() {
    return describeException(std::current_exception()).description;
}

// The layer at `place` in the document, or AppError when the document no
// longer holds the layer the plan found there.
const psd::LayerNode& LayerAt(const SourceDocument& source, const BatchLayer& planned) {
    const std::vector<psd::LayerNode>* nodes = &source.layers();
    const psd::LayerNode* node = nullptr;
    for (const int position : planned.place) {
        if (position < 1 || size_t(position) > nodes->size())
            node = nullptr;
        else
            node = &(*nodes)[size_t(position - 1)];
        if (!node)
            break;
        nodes = &node->children;
    }
    if (!node || QString::fromStdString(node->name) != planned.name)
        throw AppError(
            ErrorNumber::DocumentError,
            QStringLiteral("The document %1 changed while it was exported").arg(source.path()));
    return *node;
}

// What every document and item of the run shares.
struct RunContext {
    const BatchSettings& settings;
    const PictureSteps& steps;
    PixelWorkers& workers;
    const StopRequest& stop;
};

// The picture as a stopped run leaves it, with the files of its first
// `written` scales, which are whole.
BatchLayer Interrupted(BatchLayer layer, size_t written) {
    layer.outcome = BatchLayer::Outcome::Interrupted;
    layer.files.resize(std::min(written, layer.files.size()));
    return layer;
}

// A document the run was stopped before: its pictures, none reached.
BatchDocument NotStarted(const BatchDocument& planned, const BatchSettings& settings) {
    BatchDocument document = planned;
    for (EmbeddedFile& file : document.embedded)
        if (file.outcome == EmbeddedFile::Outcome::Planned)
            file.outcome = EmbeddedFile::Outcome::Interrupted;
    document.layers.clear();
    for (const BatchLayer& layer : planned.layers)
        if (!layer.group && InRun(layer, settings))
            document.layers.push_back(Interrupted(layer, 0));
    return document;
}

// The layers of one top-level item (a layer, or a group with all below
// it), exported in order: the first failure inside a top-level group leaves
// its later layers not attempted.
class ItemRun {
public:
    ItemRun(const SourceDocument& source, const RunContext& run, QSize document,
            const LayersAround& around)
        : source_(source), run_(run), document_(document), around_(around) {}

    // The layer as the run leaves it; nothing for a group that is not attempted.
    std::optional<BatchLayer> exported(BatchLayer layer) {
        if (run_.stop.requested()) {
            if (layer.group)
                return std::nullopt;
            return Interrupted(std::move(layer), 0);
        }
        if (abandoned_) {
            if (layer.group)
                return std::nullopt;
            layer.outcome = BatchLayer::Outcome::NotAttempted;
            layer.reason = QStringLiteral("not attempted");
            return layer;
        }
        // A layer without pixels is passed over before its name is looked at.
        if (!layer.group && !layer.unreadable && !layer.facts.hasPixels()) {
            layer.outcome = BatchLayer::Outcome::NoPixels;
            return layer;
        }
        if (layer.group || !layer.reason.isEmpty()) {
            const QString reason = layer.reason;
            return failed(std::move(layer), reason);
        }
        size_t written = 0;
        try {
            write(layer, written);
        } catch (const EmptyAfterTrim&) {
            layer.outcome = BatchLayer::Outcome::EmptyAfterTrim;
            return layer;
        } catch (...) {
            // A stop may surface as a reader's or writer's error on its way out:
            // once asked for, whatever ended the picture was the stop.
            if (run_.stop.requested())
                return Interrupted(std::move(layer), written);
            const QString reason = DescribeCurrentException();
            return failed(std::move(layer), reason);
        }
        layer.outcome = BatchLayer::Outcome::Written;
        return layer;
    }

private:
    // Source, picture steps, encoder, a band at a time; each pass of the
    // encoder opens the layer anew. Trimming reads the picture once more
    // first, for the bounds of what it shows. `written` counts the scales done.
    void write(BatchLayer& layer, size_t& written) const {
        PictureJob job = jobFor(layer);
        run_.steps.look([&] { return sourceRows(layer); }, job);
        if (job.trimmed)
            layer.trimmed = *job.trimmed;
        for (BatchLayer::Scaled& scaled : layer.files) {
            job.scale = scaled.scale;
            const PictureSource picture = [&] { return run_.steps.rows(sourceRows(layer), job); };
            scaled.bounds = run_.steps.bounds(job);
            EncoderSettings encoders = run_.settings.encoders;
            if (job.scale != 1.0)
                encoders.pngFilters = PngRowFilters::WeighedAgainstUp;
            MakeFolderFor(scaled.file);
            WriteLayerFile(picture, run_.settings.format, encoders, scaled.file, run_.stop,
                           &run_.workers);
            ++written;
        }
    }

    // The layer's rectangle in the document (the document's, for the
    // composite), the canvas it is laid on and what is rendered around it.
    PictureJob jobFor(const BatchLayer& layer) const {
        PictureJob job;
        job.bounds = QRect(
            QPoint(layer.facts.left, layer.facts.top),
            QSize(layer.facts.right - layer.facts.left, layer.facts.bottom - layer.facts.top));
        job.document = document_;
        if (layer.artboardRect)
            job.canvas = *layer.artboardRect;
        if (layer.kind != BatchLayer::Kind::Composite) {
            job.under = renderOf(around_.under);
            job.over = renderOf(around_.over);
        }
        return job;
    }

    // The chosen layers rendered over an area; none when none are chosen.
    PictureJob::Render renderOf(const std::shared_ptr<const LayerSet>& chosen) const {
        if (chosen->empty())
            return {};
        return [this, chosen](QRect area) { return render(ScopeOf(chosen, area)); };
    }

    // Names with "/" (--name, --keep-tree) put files in folders of their own.
    static void MakeFolderFor(const QString& file) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw AppError(ErrorNumber::PathFileAccessError,
                           QStringLiteral("Cannot create the folder %1").arg(folder));
    }

    // The steps may read many of its rows for a band of theirs (a small
    // scale): the stop is looked at here too, not only at the encoder.
    std::unique_ptr<PictureRows> sourceRows(const BatchLayer& layer) const {
        if (layer.kind == BatchLayer::Kind::Composite)
            return render(psd::RenderScope{});
        const psd::LayerNode& node = LayerAt(source_, layer);
        if (layer.kind == BatchLayer::Kind::MergedGroup ||
            layer.kind == BatchLayer::Kind::Artboard) {
            const QRect bounds(QPoint(layer.facts.left, layer.facts.top),
                               QPoint(layer.facts.right - 1, layer.facts.bottom - 1));
            return render(GroupScope(node, around_.all, bounds));
        }
        std::unique_ptr<PictureRows> rows = source_.rows(node);
        if (!rows)
            throw AppError(
                ErrorNumber::DocumentError,
                QStringLiteral("The layer \"%1\" has no pixels to save").arg(layer.name));
        return StoppableRows(std::move(rows), run_.stop);
    }

    // A render looks at the stop between its own bands, and while it passes
    // over the rows of a layer above its area.
    std::unique_ptr<PictureRows> render(psd::RenderScope scope) const {
        scope.checkpoint = [&stop = run_.stop] { stop.check(); };
        return source_.render(scope);
    }

    BatchLayer failed(BatchLayer layer, const QString& reason) {
        if (layer.group || layer.place.size() > 1)
            abandoned_ = true;
        layer.outcome = BatchLayer::Outcome::Failed;
        layer.reason = reason;
        return layer;
    }

    const SourceDocument& source_;
    const RunContext& run_;
    QSize document_;
    const LayersAround& around_;
    bool abandoned_ = false;
};

// One document through the pipeline. Its top-level items are exported side
// by side on the workers that are free, each item's layers in order; the
// results come back in the plan's order whatever the threads.
class DocumentRun {
public:
    DocumentRun(const BatchDocument& planned, const RunContext& run, BatchDocument& result,
                BatchListener& listener, std::mutex& mutex)
        : planned_(planned), run_(run), result_(result), listener_(listener), mutex_(mutex) {}

    void run() {
        result_.path = planned_.path;
        result_.width = planned_.width;
        result_.height = planned_.height;
        result_.unrendered = planned_.unrendered;
        result_.noArtboards = planned_.noArtboards;
        result_.groups = planned_.groups;
        result_.comp = planned_.comp;
        result_.comps = planned_.comps;
        result_.warnings = planned_.warnings;
        result_.started = true;
        tell([&] { listener_.documentStarted(result_); });
        if (!planned_.error.isEmpty()) {
            result_.error = planned_.error;
            return;
        }
        std::unique_ptr<SourceDocument> source;
        try {
            source = SourceDocument::open(planned_.path);
            if (planned_.comp)
                source = source->inComp(planned_.comp->id);
        } catch (...) {
            result_.error = DescribeCurrentException();
            return;
        }
        const LayersAround around =
            LayersAroundIn(source->layers(), run_.settings.underlays, run_.settings.overlays);
        const std::vector<std::vector<const BatchLayer*>> items = topLevelItems();
        std::vector<std::vector<BatchLayer>> done(items.size());
        std::vector<std::function<void()>> work;
        for (size_t i = 0; i < items.size(); ++i)
            work.push_back([&, i] {
                ItemRun item(*source, run_, QSize(result_.width, result_.height), around);
                for (const BatchLayer* layer : items[i])
                    if (std::optional<BatchLayer> outcome = item.exported(*layer)) {
                        done[i].push_back(*std::move(outcome));
                        tell([&] { listener_.layerDone(result_, done[i].back()); });
                    }
            });
        // Smart objects' files, each a task of its own beside the pictures.
        result_.embedded = planned_.embedded;
        for (EmbeddedFile& file : result_.embedded)
            if (file.outcome == EmbeddedFile::Outcome::Planned)
                work.push_back([&] { WriteEmbeddedFile(*source, file, run_.stop); });
        run_.workers.runAll(std::move(work));
        for (std::vector<BatchLayer>& item : done)
            for (BatchLayer& layer : item)
                result_.layers.push_back(std::move(layer));
    }

private:
    // The planned layers to export, grouped by their top-level item, in order.
    std::vector<std::vector<const BatchLayer*>> topLevelItems() const {
        std::vector<std::vector<const BatchLayer*>> items;
        int current = 0;
        for (const BatchLayer& layer : planned_.layers) {
            if (!InRun(layer, run_.settings))
                continue;
            // The composite has no place in the tree: an item of its own.
            const int top = layer.place.empty() ? 0 : layer.place.front();
            if (items.empty() || top != current || top == 0) {
                items.emplace_back();
                current = top;
            }
            items.back().push_back(&layer);
        }
        return items;
    }

    template <class Call>
    void tell(const Call& call) {
        std::lock_guard lock(mutex_);
        call();
    }

    const BatchDocument& planned_;
    const RunContext& run_;
    BatchDocument& result_;
    BatchListener& listener_;
    std::mutex& mutex_;
};

}  // namespace

std::vector<BatchDocument> RunBatch(const BatchPlan& plan, const BatchSettings& settings,
                                    BatchListener& listener, const StopRequest& stop) {
    std::vector<BatchDocument> results(plan.documents.size());
    const PictureSteps steps(settings);
    std::mutex mutex;
    // Documents are the workers' first tasks; a document's encoder hands
    // the threads that have no document of their own its strips.
    PixelWorkers workers(settings.jobs);
    const RunContext run{settings, steps, workers, stop};
    std::vector<std::function<void()>> documents;
    for (size_t i = 0; i < results.size(); ++i)
        documents.push_back([&, i] {
            if (stop.requested()) {
                results[i] = NotStarted(plan.documents[i], settings);
                return;
            }
            DocumentRun(plan.documents[i], run, results[i], listener, mutex).run();
            std::lock_guard lock(mutex);
            listener.documentDone(results[i]);
        });
    workers.runAll(std::move(documents));
    return results;
}
