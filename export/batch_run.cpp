#include "export/batch_run.h"

#include "export/layer_encoders.h"
#include "export/picture_steps.h"
#include "export/source_document.h"
#include "pictures/pixel_workers.h"
#include "platform/app_error.h"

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

// One document through the pipeline, layer by layer.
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
        std::vector<const BatchLayer*> layers;
        for (const BatchLayer& layer : planned_.layers)
            if (layer.group || layer.shown || !settings_.visibleOnly)
                layers.push_back(&layer);
        exportLayers(*source, layers);
    }

private:
    // A layer's pixels, decoded ahead, or why they could not be.
    struct Decoded {
        QImage picture;
        std::exception_ptr failure;
    };

    static bool needsPixels(const BatchLayer& layer) {
        return !layer.group && layer.facts.hasPixels() && layer.reason.isEmpty();
    }

    // While one layer is encoded, the next that has pixels is decoded on
    // another worker when one is free; with one worker the encoding comes
    // first, so a single layer's pixels are held at a time.
    void exportLayers(const SourceDocument& source, const std::vector<const BatchLayer*>& layers) {
        Decoded ahead;
        size_t aheadOf = layers.size();
        for (size_t i = 0; i < layers.size(); ++i) {
            std::optional<BatchLayer> done = withoutPixels(*layers[i]);
            // What was decoded ahead is taken here, and dropped with this
            // iteration when a failure before left the layer unattempted.
            Decoded current = aheadOf == i ? std::exchange(ahead, Decoded()) : Decoded();
            if (!done && !isAbandoned(*layers[i])) {
                if (aheadOf != i)
                    decode(source, *layers[i], current);
                aheadOf = i + 1;
                while (aheadOf < layers.size() && !needsPixels(*layers[aheadOf]))
                    ++aheadOf;
                std::vector<std::function<void()>> work{
                    [&] { done = encoded(*layers[i], std::exchange(current, Decoded())); }};
                if (aheadOf < layers.size())
                    work.push_back([&] { decode(source, *layers[aheadOf], ahead); });
                workers_.runAll(std::move(work));
            }
            if (done)
                finish(*std::move(done));
        }
    }

    bool isAbandoned(const BatchLayer& layer) const {
        return abandonedTopItem_ == layer.place.front();
    }

    // The layer as the run leaves it when its pixels are not needed; nothing
    // when they are, or for a group that is not attempted.
    std::optional<BatchLayer> withoutPixels(BatchLayer layer) {
        if (isAbandoned(layer)) {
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
        return std::nullopt;
    }

    void decode(const SourceDocument& source, const BatchLayer& layer, Decoded& into) const {
        into = Decoded();
        try {
            into.picture = source.decode(LayerAt(source, layer));
        } catch (...) {
            into.failure = std::current_exception();
        }
    }

    // Picture steps and encoder; the layer's pixels are let go of on the way out.
    BatchLayer encoded(BatchLayer layer, Decoded decoded) {
        try {
            if (decoded.failure)
                std::rethrow_exception(decoded.failure);
            QImage picture = std::move(decoded.picture);
            const LayerPlace place{QPoint(layer.facts.left, layer.facts.top),
                                   QSize(result_.width, result_.height)};
            for (const PictureStep& step : steps_)
                picture = step(std::exchange(picture, QImage()), place);
            WriteLayerFile(picture, settings_.format, settings_.encoders, layer.file, &workers_);
        } catch (...) {
            const QString reason = DescribeCurrentException();
            return failed(std::move(layer), reason);
        }
        layer.outcome = BatchLayer::Outcome::Written;
        return layer;
    }

    // A failure inside a top-level group leaves the rest of that group.
    BatchLayer failed(BatchLayer layer, const QString& reason) {
        const bool insideTopGroup = layer.group || layer.place.size() > 1;
        if (insideTopGroup)
            abandonedTopItem_ = layer.place.front();
        layer.outcome = BatchLayer::Outcome::Failed;
        layer.reason = reason;
        return layer;
    }

    void finish(BatchLayer layer) {
        result_.layers.push_back(std::move(layer));
        tell([&] { listener_.layerDone(result_, result_.layers.back()); });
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
    std::optional<int> abandonedTopItem_;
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
