#pragma once

// What the command line tells of a run on stderr: failures and skipped
// layers as lines, the progress as a bar on a terminal or a line per
// document elsewhere, and how far a stopped run got.

#include "app/command_line.h"
#include "export/batch/run.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <vector>

// The text, in the locale's encoding, written out at once.
void Print(std::FILE* stream, const QString& text);

// The document as the lines about it name it: its path, and the layer comp
// it is shown in, if any.
QString DocumentLabel(const BatchDocument& document);
// What the run tells of the document that is no failure, a line each.
QString WarningLines(const BatchDocument& document);

// For an embedded file whose own name could not stand as a file name.
QString MadeSafeLine(const BatchDocument& document, const EmbeddedFile& file);

// "DOCUMENT: no artboards", for a document --artboards finds none in.
QString NoArtboardsLine(const BatchDocument& document);

class ExportReporter final : public BatchListener {
public:
    // `plannedPictures`: what the bar counts up to.
    ExportReporter(const CommandOutput& output, bool quiet, int plannedPictures);

    void documentStarted(const BatchDocument& document) override;
    void layerDone(const BatchDocument& document, const BatchLayer& layer) override;
    void documentDone(const BatchDocument& document) override;
    // Ends the bar's line once the batch is over.
    void finish() { clearBar(); }
    bool anyFailed() const { return failed_; }

private:
    void clearBar();
    void drawBar(const QString& layer);

    const CommandOutput& output_;
    bool quiet_;
    int planned_;
    int done_ = 0;
    QString current_;
    QElapsedTimer clock_;
    bool barShown_ = false;
    bool failed_ = false;
};

// The pictures the run is to write: the layers of the plan in the run, groups aside.
int PlannedPictures(const BatchPlan& plan, const BatchSettings& settings);

// How far a stopped run got, for stderr.
QString InterruptedLine(const BatchPlan& plan, const std::vector<BatchDocument>& results,
                        const BatchSettings& settings);
