#include "export/batch_export.h"

#include "export/headless_export_host.h"
#include "export/layer_walk.h"
#include "platform/app_error.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

using automation::Required;

namespace {

QString ExtensionOf(OutputFormat format) {
    switch (format) {
    case OutputFormat::Psd:
        return QStringLiteral(".psd");
    case OutputFormat::Jpg:
        return QStringLiteral(".jpg");
    case OutputFormat::Bmp:
        return QStringLiteral(".bmp");
    case OutputFormat::Png:
        return QStringLiteral(".png");
    case OutputFormat::None:
        break;
    }
    return QString();
}

bool IsUsable(const QString& name) {
    try {
        CheckedNamePart(name);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

QString Describe(std::exception_ptr error) { return describeException(error).description; }

// Every layer of a group, depth first, as the walk would reach them.
void CollectLayers(automation::Layers& layers, const QStringList& groups, bool groupsShown,
                   std::vector<BatchLayer>& out) {
    const int count = layers.Count();
    for (int k = 1; k <= count; ++k) {
        std::shared_ptr<automation::Layer> layer = layers.item(k);
        if (Required(layer).TypeName() == QLatin1String("LayerSet")) {
            CollectLayers(Required(layer->layers()), groups + QStringList{layer->name()},
                          groupsShown && layer->facts().visible, out);
            continue;
        }
        BatchLayer entry;
        entry.groups = groups;
        entry.name = layer->name();
        entry.index = k;
        entry.facts = layer->facts();
        entry.shown = groupsShown && entry.facts.visible;
        out.push_back(std::move(entry));
    }
}

// The plan of one document: its layers and, for those with pixels and usable
// names, the files they get.
void PlanDocument(automation::Application& app, BatchDocument& document, OutputNames& names,
                  const BatchSettings& settings) {
    names.beginDocument(document.path);
    std::shared_ptr<automation::Document> opened;
    try {
        opened = app.Open(document.path);
        document.width = Required(opened).width();
        document.height = opened->height();
        CollectLayers(Required(opened->layers()), {}, true, document.layers);
    } catch (...) {
        document.error = Describe(std::current_exception());
        document.layers.clear();
    }
    if (opened) {
        try {
            opened->Close(automation::kDoNotSaveChanges);
        } catch (...) {
        }
    }
    const QString base = DocumentBaseName(document.path);
    const QString extension = ExtensionOf(settings.format);
    for (BatchLayer& layer : document.layers) {
        bool usable = IsUsable(layer.name);
        QString prefix = base;
        for (const QString& group : layer.groups) {
            usable = usable && IsUsable(group);
            prefix += QLatin1Char('_') + group;
        }
        if (!usable || !layer.facts.hasPixels())
            continue;
        layer.file =
            names.claim(OutputFolderPrefix(settings.outputFolder) + prefix + QLatin1Char('_') +
                        QString::number(layer.index) + QLatin1Char('_') + layer.name + extension);
    }
}

// Records the walk of one document as it goes, and tells the listener.
class LayerRecorder final : public WalkObserver {
public:
    LayerRecorder(BatchDocument& document, BatchListener& listener, std::mutex& mutex,
                  bool visibleOnly)
        : document_(document), listener_(listener), mutex_(mutex), visibleOnly_(visibleOnly) {}

    void groupEntered(automation::Layer& group) override {
        groups_.append(group.name());
        hiddenGroups_.push_back(!group.facts().visible);
    }
    void groupLeft() override {
        groups_.removeLast();
        hiddenGroups_.pop_back();
    }
    bool passesOver(automation::Layer& layer) override {
        if (!visibleOnly_)
            return false;
        return !layer.facts().visible ||
               std::find(hiddenGroups_.begin(), hiddenGroups_.end(), true) != hiddenGroups_.end();
    }
    void layerReached(automation::Layer& layer, int index) override {
        current_ = BatchLayer();
        current_.groups = groups_;
        current_.name = layer.name();
        current_.index = index;
        current_.facts = layer.facts();
        reached_ = true;
    }
    void layerSkipped() override { finish(BatchLayer::Outcome::NoPixels); }
    void layerWritten(const QString& file) override {
        current_.file = file;
        finish(BatchLayer::Outcome::Written);
    }

    // The walk raised: the layer it was at failed; when no layer was under
    // way, the group it was in, or the top-level item k itself.
    void failed(const QString& reason, const QString& itemName, int k, bool itemIsGroup) {
        if (!reached_) {
            current_ = BatchLayer();
            current_.groups = groups_;
            current_.group = itemIsGroup || !groups_.isEmpty();
            if (current_.groups.isEmpty()) {
                current_.name = itemName;
                current_.index = k;
            } else {
                current_.name = current_.groups.takeLast();
            }
        }
        current_.reason = reason;
        finish(BatchLayer::Outcome::Failed);
    }
    // Starts over at the document's top level.
    void reset() {
        groups_.clear();
        hiddenGroups_.clear();
        reached_ = false;
    }
    int layersSoFar() const { return layers_; }

private:
    void finish(BatchLayer::Outcome outcome) {
        current_.outcome = outcome;
        reached_ = false;
        if (!current_.group)
            ++layers_;
        document_.layers.push_back(current_);
        std::lock_guard lock(mutex_);
        listener_.layerDone(document_, document_.layers.back());
    }

    BatchDocument& document_;
    BatchListener& listener_;
    std::mutex& mutex_;
    bool visibleOnly_;
    QStringList groups_;
    std::vector<bool> hiddenGroups_;
    BatchLayer current_;
    bool reached_ = false;
    int layers_ = 0;
};

// The layers of a top-level group that a failure left: every one after those
// the walk reached.
void MarkNotAttempted(automation::Layer& group, int reached, bool visibleOnly,
                      BatchDocument& document) {
    std::vector<BatchLayer> all;
    try {
        CollectLayers(Required(group.layers()), {group.name()}, group.facts().visible, all);
    } catch (...) {
        return;  // what cannot be listed cannot be named
    }
    if (visibleOnly)
        std::erase_if(all, [](const BatchLayer& layer) { return !layer.shown; });
    for (size_t i = size_t(std::max(reached, 0)); i < all.size(); ++i) {
        all[i].outcome = BatchLayer::Outcome::NotAttempted;
        all[i].reason = QStringLiteral("not attempted");
        document.layers.push_back(std::move(all[i]));
    }
}

void ExportDocument(automation::Factory& factory, Dialogs& dialogs, const BatchDocument& planned,
                    OutputNames names, const BatchSettings& settings, BatchDocument& document,
                    BatchListener& listener, std::mutex& mutex) {
    document.path = planned.path;
    LayerRecorder recorder(document, listener, mutex, settings.visibleOnly);
    HeadlessExportHost host(dialogs, factory, settings.outputFolder, settings.format, &recorder);
    host.setPngCompressionLevel(settings.pngLevel);
    {
        std::lock_guard lock(mutex);
        listener.documentStarted(document);
    }
    names.beginDocument(document.path);
    std::shared_ptr<automation::Application> app;
    std::shared_ptr<automation::Document> opened;
    std::shared_ptr<automation::Layers> layers;
    int count = 0;
    try {
        app = factory.createObject(automation::kPhotoshopProgId, host.clipboard());
        opened = Required(app).Open(document.path);
        document.width = Required(opened).width();
        document.height = opened->height();
        if (settings.canvas)
            host.setCanvas(QSize(document.width, document.height));
        layers = opened->layers();
        count = Required(layers).Count();
    } catch (...) {
        document.error = Describe(std::current_exception());
        count = 0;
    }
    const QString base = DocumentBaseName(document.path);
    for (int k = 1; k <= count; ++k) {
        recorder.reset();
        std::shared_ptr<automation::Layer> layer;
        bool isGroup = false;
        const int before = recorder.layersSoFar();
        try {
            layer = layers->item(k);
            isGroup = Required(layer).TypeName() == QLatin1String("LayerSet");
            if (isGroup) {
                ProcessLayerSet(host, names,
                                base + QLatin1Char('_') + CheckedNamePart(layer->name()), layer,
                                app);
            } else {
                BareSaveSteps steps;
                SaveLayer(
                    host, names, app, [&] { return layer; }, base, k, steps,
                    /*checkClipboard=*/true);
            }
        } catch (...) {
            QString name;
            try {
                name = layer ? layer->name() : QString();
            } catch (...) {
            }
            recorder.failed(Describe(std::current_exception()), name, k, isGroup);
            if (isGroup)
                MarkNotAttempted(*layer, recorder.layersSoFar() - before, settings.visibleOnly,
                                 document);
        }
    }
    if (opened) {
        try {
            opened->Close(automation::kDoNotSaveChanges);
        } catch (...) {
        }
    }
    if (app) {
        try {
            app->quit();
        } catch (...) {
        }
    }
}

}  // namespace

QString DocumentBaseName(const QString& path) {
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.left(dot);
}

BatchPlan PlanBatch(automation::Factory& factory, const QStringList& paths,
                    const BatchSettings& settings) {
    BatchPlan plan;
    MemoryClipboard clipboard;
    std::shared_ptr<automation::Application> app;
    QString noEngine;
    try {
        app = factory.createObject(automation::kPhotoshopProgId, clipboard);
    } catch (...) {
        noEngine = Describe(std::current_exception());
    }
    for (const QString& path : paths) {
        BatchDocument document;
        document.path = path;
        if (app)
            PlanDocument(*app, document, plan.names, settings);
        else
            document.error = noEngine;
        plan.documents.push_back(std::move(document));
    }
    if (app) {
        try {
            app->quit();
        } catch (...) {
        }
    }
    return plan;
}

std::vector<BatchDocument> RunBatch(automation::Factory& factory, Dialogs& dialogs,
                                    const BatchPlan& plan, const BatchSettings& settings,
                                    BatchListener& listener) {
    std::vector<BatchDocument> results(plan.documents.size());
    std::mutex mutex;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < results.size(); i = next++) {
            ExportDocument(factory, dialogs, plan.documents[i], plan.names, settings, results[i],
                           listener, mutex);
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
