#pragma once

#include "platform/labelled_steps.h"

#include <QString>

#include <functional>
#include <memory>

class LayerWalkHost;
class OutputNames;
namespace automation {
class Application;
class Layer;
}  // namespace automation

// Saves one layer with pixels as its own file in the chosen format, at the
// path LayerOutputPath gives, as `names` hands it out. The name is built and
// claimed once, at the first step that writes; a name that cannot be part of
// a file name is reported there and the layer's other steps are skipped. PSD
// and JPG pass through a temporary bitmap of a name of its own, the only
// file ever deleted. At top level each step is a labelled step of the export
// run, reported and continued on failure; inside a group the steps run bare
// and the first failure leaves the whole group walk, and (checkClipboard) a
// layer whose copy left no picture is skipped quietly. `layer` is asked for the layer afresh by
// every step, as each step of the run looks it up again.
using LayerLookup = std::function<std::shared_ptr<automation::Layer>()>;
void SaveLayer(LayerWalkHost& host, OutputNames& names,
               const std::shared_ptr<automation::Application>& app, const LayerLookup& layer,
               const QString& prefix, int index, LabelledSteps& steps, bool checkClipboard);

// Saves every layer with pixels inside a group, depth first, chaining the
// names of nested groups into the prefix. Any failure propagates to the caller.
void ProcessLayerSet(LayerWalkHost& host, OutputNames& names, const QString& prefix,
                     std::shared_ptr<automation::Layer> group,
                     const std::shared_ptr<automation::Application>& app);
