#pragma once

// The command line's export, run: a pipeline straight over the document
// engine for every planned layer. The source decodes the layer's pixels,
// the picture steps (picture_steps.h) work on them, the encoder writes the
// file the plan named. Several documents run at once; the files are the same
// however many.
//
//   RunBatch(plan, settings, listener, stop);

#include "export/batch/plan.h"

#include <vector>

class StopRequest;

// Hears how the batch goes. Calls come from the workers, one at a time.
class BatchListener {
public:
    virtual ~BatchListener() = default;
    virtual void documentStarted(const BatchDocument&) {}
    virtual void layerDone(const BatchDocument&, const BatchLayer&) {}
    virtual void documentDone(const BatchDocument& document) = 0;
};

// Exports every planned document; returns them with their outcomes, in the
// plan's order. A failure is a value of the layer or document it belongs
// to: the first failure inside a top-level group leaves that group's later
// layers not attempted; every other layer and document goes on.
//
// Once `stop` is requested the run ends as soon as each thread reaches its
// next band: the pictures in the making are left without a file, and they
// and every picture not reached are Interrupted; the documents not started
// are returned as planned, not started, and the listener hears nothing of them.
std::vector<BatchDocument> RunBatch(const BatchPlan& plan, const BatchSettings& settings,
                                    BatchListener& listener, const StopRequest& stop);
