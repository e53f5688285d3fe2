#pragma once

// Exporting documents without a window: the command line's engine room. The
// documents go through the same layer walk and naming as the window's run,
// on hosts of their own, several at once.
//
//   BatchSettings settings{OutputFormat::Png, "/out/", 2};
//   BatchPlan plan = PlanBatch(factory, {"a.psd", "b.psd"}, settings);  // headers only
//   RunBatch(factory, dialogs, plan, settings, listener);

#include "export/export_host.h"
#include "export/output_names.h"
#include "export/photoshop_automation.h"

#include <QString>
#include <QStringList>

#include <vector>

class Dialogs;

struct BatchSettings {
    OutputFormat format = OutputFormat::Png;
    QString outputFolder;  // as given: the paths built in it get their "/"
    int jobs = 1;          // documents exported at once
    // Layers that are hidden, or inside a hidden group, are neither written nor listed.
    bool visibleOnly = false;
    // Every picture is document-sized and transparent, the layer's pixels at their place.
    bool canvas = false;
    int pngLevel = 0;  // zlib's level for PNG files: 0 stored, 1 to 9 deflated
};

// A layer other than a group, as the walk reached it or as planned.
struct BatchLayer {
    enum class Outcome { Planned, Written, NoPixels, Failed, NotAttempted };

    QStringList groups;  // the enclosing groups, outermost first
    QString name;
    // A group that failed itself (its name refused, its layers unreadable):
    // it stands for the failure, and its layers follow as not attempted.
    bool group = false;
    int index = 0;  // its position among its siblings, as in the file names
    automation::LayerFacts facts;
    bool shown = true;  // visible itself and in every enclosing group
    Outcome outcome = Outcome::Planned;
    QString file;    // the file written, or planned for a layer with pixels
    QString reason;  // why it failed
};

struct BatchDocument {
    QString path;  // as given
    int width = 0;
    int height = 0;
    QString error;  // why it could not be opened; it then has no layers
    // Every layer but groups, in the walk's order (and a group that failed).
    std::vector<BatchLayer> layers;
};

// Every document's layers and the names they get, worked out from headers in
// the order the documents are given, before anything is written: the files
// are the same however many documents run at once.
struct BatchPlan {
    std::vector<BatchDocument> documents;
    OutputNames names;
};
BatchPlan PlanBatch(automation::Factory& factory, const QStringList& paths,
                    const BatchSettings& settings);

// Hears how the batch goes. Calls come from the workers, one at a time.
class BatchListener {
public:
    virtual ~BatchListener() = default;
    virtual void documentStarted(const BatchDocument&) {}
    virtual void layerDone(const BatchDocument&, const BatchLayer&) {}
    virtual void documentDone(const BatchDocument& document) = 0;
};

// Exports every planned document; returns them with their outcomes, in the
// plan's order.
std::vector<BatchDocument> RunBatch(automation::Factory& factory, Dialogs& dialogs,
                                    const BatchPlan& plan, const BatchSettings& settings,
                                    BatchListener& listener);

// The document's base name, as the run derives it: the file name without its
// last extension.
QString DocumentBaseName(const QString& path);
