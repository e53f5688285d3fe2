#pragma once

#include <QString>

#include <functional>
#include <memory>

class ExportHost;
class OutputNames;
namespace automation {
class Application;
class Layer;
}  // namespace automation

// Told where the layer walk is, for hosts that report layer by layer. A
// failure reaches the caller as an exception; the last layer reached (or the
// group entered, when no layer was reached in it) is the one that failed.
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    virtual void groupEntered(automation::Layer& group) = 0;
    virtual void groupLeft() = 0;
    // A layer it passes over is neither written nor reported.
    virtual bool passesOver(automation::Layer&) { return false; }
    virtual void layerReached(automation::Layer& layer, int index) = 0;
    // The layer copied no picture and was passed over.
    virtual void layerSkipped() = 0;
    virtual void layerWritten(const QString& file) = 0;
};

// How the steps of a layer's save are run. At top level each step is a
// labelled step of the export run, reported and continued on failure; inside
// a group the steps run bare and the first failure leaves the whole group walk.
class SaveSteps {
public:
    virtual ~SaveSteps() = default;
    virtual void step(int label, const std::function<void()>& body) = 0;
    virtual bool test(int label, const std::function<bool()>& condition) = 0;
};

// Steps run as they are: the first failure leaves the whole walk, as inside a group.
class BareSaveSteps final : public SaveSteps {
public:
    void step(int, const std::function<void()>& body) override { body(); }
    bool test(int, const std::function<bool()>& condition) override { return condition(); }
};

// Saves one layer with pixels as its own file in the chosen format, named
// output folder + "/" (when the folder text lacks it) + prefix + "_" + index +
// "_" + layer name, as `names` hands it out. The name is built and claimed
// once, at the first step that writes; a name that cannot be part of a file
// name is reported there and the layer's other steps are skipped. PSD and JPG
// pass through a temporary bitmap of a name of its own, the only file ever
// deleted. Inside a group (checkClipboard) a layer whose copy left no picture
// is skipped quietly. `layer` is asked for the layer afresh by every step, as
// each step of the run looks it up again.
using LayerLookup = std::function<std::shared_ptr<automation::Layer>()>;
void SaveLayer(ExportHost& host, OutputNames& names,
               const std::shared_ptr<automation::Application>& app, const LayerLookup& layer,
               const QString& prefix, int index, SaveSteps& steps, bool checkClipboard);

// Saves every layer with pixels inside a group, depth first, chaining the
// names of nested groups into the prefix. Any failure propagates to the caller.
void ProcessLayerSet(ExportHost& host, OutputNames& names, const QString& prefix,
                     std::shared_ptr<automation::Layer> group,
                     const std::shared_ptr<automation::Application>& app);

// A layer or group name as it may enter a file name; throws AppError naming
// it when it holds "/" or NUL. ("." and ".." are fine: a name always stands
// after the document's base name and an index.)
const QString& CheckedNamePart(const QString& name);

// The folder text as the paths of a run begin with it: with a final "/".
QString OutputFolderPrefix(const QString& folderText);
