#include "export/batch_run.h"

#include "export/layer_encoders.h"
#include "export/layer_stack.h"
#include "export/picture_steps.h"
#include "export/render_scopes.h"
#include "export/source_document.h"
#include "pictures/canvas.h"
#include "pictures/pixel_workers.h"
#include "pictures/scale.h"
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

// A picture with no pixel left once trimmed: passed over, not a failure.
struct EmptyAfterTrim {};

// The layers of one top-level item (a layer, or a group with all below
// it), exported in order: the first failure inside a top-level group leaves
// its later layers not attempted.
class ItemRun {
public:
    ItemRun(const SourceDocument& source, const BatchSettings& settings,
            const std::vector<PictureStep>& steps, PixelWorkers& workers, QSize document,
            const LayersAround& around)
        : source_(source),
          settings_(settings),
          steps_(steps),
          workers_(workers),
          document_(document),
          around_(around) {}

    // The layer as the run leaves it; nothing for a group that is not attempted.
    std::optional<BatchLayer> exported(BatchLayer layer) {
        if (abandoned_) {
            if (layer.group)
                return std::nullopt;
            layer.outcome = BatchLayer::Outcome::NotAttempted;
            layer.reason = QStringLiteral("not attempted");
            return layer;
        }
        // A layer without pixels is passed over before its name is looked at.
        if (!layer.group && !layer.facts.hasPixels()) {
            layer.outcome = BatchLayer::Outcome::NoPixels;
            return layer;
        }
        if (layer.group || !layer.reason.isEmpty()) {
            const QString reason = layer.reason;
            return failed(std::move(layer), reason);
        }
        try {
            write(layer);
        } catch (const EmptyAfterTrim&) {
            layer.outcome = BatchLayer::Outcome::EmptyAfterTrim;
            return layer;
        } catch (...) {
            const QString reason = DescribeCurrentException();
            return failed(std::move(layer), reason);
        }
        layer.outcome = BatchLayer::Outcome::Written;
        return layer;
    }

private:
    // Source, picture steps, encoder, a band at a time; each pass of the
    // encoder opens the layer anew. Trimming reads the picture once more
    // first, for the bounds of what it shows.
    void write(BatchLayer& layer) const {
        const LayerPlace place{QPoint(layer.facts.left, layer.facts.top), document_};
        const PictureSource whole = [&] {
            std::unique_ptr<PictureRows> rows = sourceRows(layer);
            for (const PictureStep& step : steps_)
                rows = step(std::move(rows), place);
            if (layer.kind == BatchLayer::Kind::Composite)
                return rows;
            return withLayersAround(std::move(rows), layer);
        };
        QRect kept(QPoint(0, 0), pictureSize(layer));
        if (settings_.trim) {
            layer.trimmed = VisibleBounds(*whole());
            if (layer.trimmed.isEmpty())
                throw EmptyAfterTrim{};
            kept = layer.trimmed;
        }
        const QPoint origin = settings_.canvas ? QPoint(0, 0) : place.topLeft;
        const QRect inDocument = kept.translated(origin);
        const QPoint pad(settings_.padX, settings_.padY);
        for (BatchLayer::Scaled& scaled : layer.files) {
            const double scale = scaled.scale;
            const PictureSource picture = [&] {
                std::unique_ptr<PictureRows> rows = whole();
                if (settings_.trim)
                    rows = CanvasRows(std::move(rows), -kept.topLeft(), kept.size());
                rows = ScaledRows(std::move(rows), inDocument.topLeft(), scale);
                if (pad.isNull())
                    return rows;
                const QSize size(rows->width() + 2 * pad.x(), rows->height() + 2 * pad.y());
                return CanvasRows(std::move(rows), pad, size);
            };
            scaled.bounds =
                ScaledRect(inDocument, scale).adjusted(-pad.x(), -pad.y(), pad.x(), pad.y());
            MakeFolderFor(scaled.file);
            WriteLayerFile(picture, settings_.format, settings_.encoders, scaled.file, &workers_);
        }
    }

    // The size of the picture the steps give, before trimming.
    QSize pictureSize(const BatchLayer& layer) const {
        if (settings_.canvas || layer.kind == BatchLayer::Kind::Composite)
            return document_;
        return QSize(layer.facts.right - layer.facts.left, layer.facts.bottom - layer.facts.top);
    }

    // Names with "/" (--name, --keep-tree) put files in folders of their own.
    static void MakeFolderFor(const QString& file) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw AppError(ErrorNumber::PathFileAccessError,
                           QStringLiteral("Cannot create the folder %1").arg(folder));
    }

    std::unique_ptr<PictureRows> sourceRows(const BatchLayer& layer) const {
        if (layer.kind == BatchLayer::Kind::Composite)
            return source_.render(psd::RenderScope{});
        const psd::LayerNode& node = LayerAt(source_, layer);
        if (layer.kind == BatchLayer::Kind::MergedGroup) {
            const QRect bounds(QPoint(layer.facts.left, layer.facts.top),
                               QPoint(layer.facts.right - 1, layer.facts.bottom - 1));
            return source_.render(GroupScope(node, around_.all, bounds));
        }
        std::unique_ptr<PictureRows> rows = source_.rows(node);
        if (!rows)
            throw AppError(
                ErrorNumber::DocumentError,
                QStringLiteral("The layer \"%1\" has no pixels to save").arg(layer.name));
        return rows;
    }

    // The under- and overlays rendered over the picture's own rectangle.
    std::unique_ptr<PictureRows> withLayersAround(std::unique_ptr<PictureRows> rows,
                                                  const BatchLayer& layer) const {
        if (around_.all->empty())
            return rows;
        const QRect area = settings_.canvas ? QRect(QPoint(0, 0), document_)
                                            : QRect(layer.facts.left, layer.facts.top,
                                                    rows->width(), rows->height());
        auto rendered =
            [&](const std::shared_ptr<const LayerSet>& chosen) -> std::unique_ptr<PictureRows> {
            if (chosen->empty())
                return nullptr;
            return source_.render(ScopeOf(chosen, area));
        };
        return StackedRows(rendered(around_.under), std::move(rows), rendered(around_.over));
    }

    BatchLayer failed(BatchLayer layer, const QString& reason) {
        if (layer.group || layer.place.size() > 1)
            abandoned_ = true;
        layer.outcome = BatchLayer::Outcome::Failed;
        layer.reason = reason;
        return layer;
    }

    const SourceDocument& source_;
    const BatchSettings& settings_;
    const std::vector<PictureStep>& steps_;
    PixelWorkers& workers_;
    QSize document_;
    const LayersAround& around_;
    bool abandoned_ = false;
};

// One document through the pipeline. Its top-level items are exported side
// by side on the workers that are free, each item's layers in order; the
// results come back in the plan's order whatever the threads.
class DocumentRun {
public:
    DocumentRun(const BatchDocument& planned, const BatchSettings& settings,
                const std::vector<PictureStep>& steps, PixelWorkers& workers, BatchDocument& result,
                BatchListener& listener, std::mutex& mutex)
        : planned_(planned),
          settings_(settings),
          steps_(steps),
          workers_(workers),
          result_(result),
          listener_(listener),
          mutex_(mutex) {}

    void run() {
        result_.path = planned_.path;
        result_.width = planned_.width;
        result_.height = planned_.height;
        result_.unrendered = planned_.unrendered;
        tell([&] { listener_.documentStarted(result_); });
        if (!planned_.error.isEmpty()) {
            result_.error = planned_.error;
            return;
        }
        std::unique_ptr<SourceDocument> source;
        try {
            source = SourceDocument::open(planned_.path);
        } catch (...) {
            result_.error = DescribeCurrentException();
            return;
        }
        const LayersAround around =
            LayersAroundIn(source->layers(), settings_.underlays, settings_.overlays);
        const std::vector<std::vector<const BatchLayer*>> items = topLevelItems();
        std::vector<std::vector<BatchLayer>> done(items.size());
        std::vector<std::function<void()>> work;
        for (size_t i = 0; i < items.size(); ++i)
            work.push_back([&, i] {
                ItemRun item(*source, settings_, steps_, workers_,
                             QSize(result_.width, result_.height), around);
                for (const BatchLayer* layer : items[i])
                    if (std::optional<BatchLayer> outcome = item.exported(*layer)) {
                        done[i].push_back(*std::move(outcome));
                        tell([&] { listener_.layerDone(result_, done[i].back()); });
                    }
            });
        workers_.runAll(std::move(work));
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
            if (!layer.group && !layer.shown && settings_.visibleOnly)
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
    const BatchSettings& settings_;
    const std::vector<PictureStep>& steps_;
    PixelWorkers& workers_;
    BatchDocument& result_;
    BatchListener& listener_;
    std::mutex& mutex_;
};

}  // namespace

std::vector<BatchDocument> RunBatch(const BatchPlan& plan, const BatchSettings& settings,
                                    BatchListener& listener) {
    std::vector<BatchDocument> results(plan.documents.size());
    const std::vector<PictureStep> steps = PictureStepsFor(settings);
    std::mutex mutex;
    // Documents are the workers' first tasks; a document's encoder hands
    // the threads that have no document of their own its strips.
    PixelWorkers workers(settings.jobs);
    std::vector<std::function<void()>> documents;
    for (size_t i = 0; i < results.size(); ++i)
        documents.push_back([&, i] {
            DocumentRun(plan.documents[i], settings, steps, workers, results[i], listener, mutex)
                .run();
            std::lock_guard lock(mutex);
            listener.documentDone(results[i]);
        });
    workers.runAll(std::move(documents));
    return results;
}
