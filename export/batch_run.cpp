#include "export/batch_run.h"

#include "export/layer_encoders.h"
#include "export/picture_steps.h"
#include "export/source_document.h"
#include "platform/app_error.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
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
                const std::vector<PictureStep>& steps, BatchDocument& result,
                BatchListener& listener, std::mutex& mutex)
        : planned_(planned),
          settings_(settings),
          steps_(steps),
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
        for (const BatchLayer& layer : planned_.layers) {
            if (!layer.group && !layer.shown && settings_.visibleOnly)
                continue;
            if (std::optional<BatchLayer> done = exported(*source, layer))
                finish(*std::move(done));
        }
    }

private:
    // The layer as the run leaves it; nothing for a group that is not attempted.
    std::optional<BatchLayer> exported(const SourceDocument& source, BatchLayer layer) {
        if (abandonedTopItem_ == layer.place.front()) {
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
            write(source, layer);
        } catch (...) {
            const QString reason = DescribeCurrentException();
            return failed(std::move(layer), reason);
        }
        layer.outcome = BatchLayer::Outcome::Written;
        return layer;
    }

    // Source, picture steps, encoder; every buffer is let go of on the way out.
    void write(const SourceDocument& source, const BatchLayer& layer) const {
        QImage picture = source.decode(LayerAt(source, layer));
        const LayerPlace place{QPoint(layer.facts.left, layer.facts.top),
                               QSize(result_.width, result_.height)};
        for (const PictureStep& step : steps_)
            picture = step(std::exchange(picture, QImage()), place);
        WriteLayerFile(picture, settings_.format, settings_.encoders, layer.file);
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
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < results.size(); i = next++) {
            DocumentRun(plan.documents[i], settings, steps, results[i], listener, mutex).run();
            std::lock_guard lock(mutex);
            listener.documentDone(results[i]);
        }
    };
    const int workers = std::max(1, std::min<int>(settings.jobs, int(results.size())));
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    return results;
}
