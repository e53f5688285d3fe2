/*
 * Turns a batch run's outcome into stderr text and keeps a one-line progress bar there while the
 * run goes on. The reporter hears of documents and layers through the listener calls: layerDone
 * moves done_ on, documentDone collects a document's lines and sets failed_ when something in it
 * failed. Bar and lines share one stream, so documentDone wipes the bar, prints and draws it
 * again, with barShown_ telling whether there is a bar to wipe. The counting functions at the end
 * and at the top measure plan against results, for the bar's total and for the line about a
 * stopped run.
 */
#include "app/command_line_reporter.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

// Groups first, then the layer's own name: groups "A" and "B" with the name "Icon" give
// "A/B/Icon". A layer outside groups gives its bare name.
QString Where(const BatchLayer& layer) {
    QStringList parts = layer.groups;
    parts.append(layer.name);
    return parts.join(QLatin1Char('/'));
}

// The files the plan names: every scale of every picture in the run.
int PlannedFiles(const BatchPlan& plan, const BatchSettings& settings) {
    // A picture with three files counts three here but one in PlannedPictures: the line on a
    // stopped run speaks of files, the bar of pictures.
    int files = 0;
    for (const BatchDocument& document : plan.documents)
        for (const BatchLayer& layer : document.layers)
            if (!layer.group && InRun(layer, settings))
                files += int(layer.files.size());
    return files;
}

// The files the run finished, those of pictures it was stopped in included.
int WrittenFiles(const std::vector<BatchDocument>& results) {
    int files = 0;
    for (const BatchDocument& document : results)
        for (const BatchLayer& layer : document.layers)
            if (layer.outcome == BatchLayer::Outcome::Written ||
                layer.outcome == BatchLayer::Outcome::Interrupted)
                files += int(layer.files.size());
    return files;
}

// What went wrong with the layers' contents and the smart objects' files,
// and the names of those files that had to be made safe.
QString ContentLines(const BatchDocument& document, bool quiet, bool& failed) {
    // `failed` is set but not cleared here, so the caller can pass a flag that already holds
    // earlier failures. `quiet` drops just the made-safe lines; problems and failed files are told
    // regardless.
    QString lines;
    for (const BatchLayer& layer : document.layers) {
        if (!layer.contents)
            continue;
        for (const QString& problem : layer.contents->problems) {
            failed = true;
            lines +=
                QStringLiteral("%1: %2: %3\n").arg(DocumentLabel(document), Where(layer), problem);
        }
    }
    for (const EmbeddedFile& file : document.embedded) {
        if (file.outcome == EmbeddedFile::Outcome::Failed) {
            failed = true;
            lines += QStringLiteral("%1: %2\n").arg(DocumentLabel(document), file.reason);
        } else if (file.madeSafe && !quiet) {
            lines += MadeSafeLine(document, file);
        }
    }
    return lines;
}

}  // namespace

QString DocumentLabel(const BatchDocument& document) {
    if (!document.comp)
        return document.path;
    // Both values go in with one arg() call, so a path that itself contains "%2" is left as it is.
    return QStringLiteral("%1 (comp \"%2\")").arg(document.path, document.comp->name);
}

QString WarningLines(const BatchDocument& document) {
    QString lines;
    for (const QString& warning : document.warnings)
        lines += QStringLiteral("%1: %2\n").arg(DocumentLabel(document), warning);
    return lines;
}

QString MadeSafeLine(const BatchDocument& document, const EmbeddedFile& file) {
    return QStringLiteral(
               "%1: the smart object file \"%2\" is written as %3, its name made "
               "safe\n")
        .arg(DocumentLabel(document), file.fileName, file.file);
}

QString NoArtboardsLine(const BatchDocument& document) {
    return QStringLiteral("%1: no artboards\n").arg(DocumentLabel(document));
}

// The flush matters for the bar, which ends without a newline and could otherwise sit in a buffer.
// The converted bytes are a temporary that lives until fputs returns.
void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// drawBar divides by planned_, so a run with no pictures counts as one. The time left is reckoned
// from the clock started here, and `output` is kept by reference, so it must outlive the reporter.
ExportReporter::ExportReporter(const CommandOutput& output, bool quiet, int plannedPictures)
    : output_(output), quiet_(quiet), planned_(std::max(plannedPictures, 1)) {
    clock_.start();
}

void ExportReporter::documentStarted(const BatchDocument& document) {
    current_ = document.path;
    drawBar(QString());
}

void ExportReporter::layerDone(const BatchDocument& document, const BatchLayer& layer) {
    // A stopped run hurries through what it will not write.
    if (layer.outcome == BatchLayer::Outcome::Interrupted)
        return;
    // Failed and skipped pictures count as well, or the bar would fall short of its end. Groups do
    // not, as PlannedPictures leaves them out of the total.
    if (!layer.group)
        ++done_;
    current_ = document.path;
    drawBar(layer.name);
}

void ExportReporter::documentDone(const BatchDocument& document) {
    QString lines;
    if (!document.error.isEmpty())
        lines += QStringLiteral("%1: %2\n").arg(DocumentLabel(document), document.error);
    if (document.noArtboards && !quiet_)
        lines += NoArtboardsLine(document);
    if (!quiet_)
        lines += WarningLines(document);
    if (!document.unrendered.isEmpty())
        lines += QStringLiteral("%1: not rendered: %2\n")
                     .arg(DocumentLabel(document), document.unrendered.join(QStringLiteral(", ")));
    const auto& layers = document.layers;
    int written = 0;
    // An index instead of a range loop, because a failure inside a group moves `i` past the layers
    // that were given up with it.
    for (size_t i = 0; i < layers.size(); ++i) {
        const BatchLayer& layer = layers[i];
        if (layer.outcome == BatchLayer::Outcome::Written)
            ++written;
        if (layer.outcome == BatchLayer::Outcome::NoPixels && !quiet_)
            lines += QStringLiteral("%1: %2: skipped, no pixels\n")
                         .arg(DocumentLabel(document), Where(layer));
        if (layer.outcome == BatchLayer::Outcome::EmptyAfterTrim && !quiet_)
            lines += QStringLiteral("%1: %2: skipped, empty after trim\n")
                         .arg(DocumentLabel(document), Where(layer));
        if (layer.outcome != BatchLayer::Outcome::Failed)
            continue;
        failed_ = true;
        lines +=
            QStringLiteral("%1: %2: %3\n").arg(DocumentLabel(document), Where(layer), layer.reason);
        const bool inGroup = layer.group || !layer.groups.isEmpty();
        if (!inGroup)
            continue;
        int notAttempted = 0;
        // If layer 4 fails and 5 to 7 were not attempted, this counts 3 and leaves `i` at 7, so
        // the outer loop goes on with 8.
        while (i + 1 < layers.size() &&
               layers[i + 1].outcome == BatchLayer::Outcome::NotAttempted) {
            ++notAttempted;
            ++i;
        }
        // The outermost group is named: a failure in "Icons/Small" reports "Icons". A failed group
        // at the top level has no groups above it and gives its own name.
        const QString group = layer.groups.isEmpty() ? layer.name : layer.groups.constFirst();
        lines += QStringLiteral("%1 layers of %2 not attempted\n").arg(notAttempted).arg(group);
    }
    if (!document.error.isEmpty())
        failed_ = true;
    lines += ContentLines(document, quiet_, failed_);
    // Stands in for the bar where there is none. `written` counts layers, not their files.
    if (!quiet_ && !output_.errIsTerminal)
        lines += QStringLiteral("%1: %2 written\n").arg(DocumentLabel(document)).arg(written);
    // The bar has to go first, or the first line would be appended to it.
    clearBar();
    Print(output_.err, lines);
    drawBar(QString());
}

void ExportReporter::clearBar() {
    // barShown_ becomes true only in drawBar on a terminal, so the escape sequence, which returns
    // to the line's start and erases it, stays out of files and pipes.
    if (barShown_)
        Print(output_.err, QStringLiteral("\r\033[K"));
    barShown_ = false;
}

void ExportReporter::drawBar(const QString& layer) {
    if (quiet_ || !output_.errIsTerminal)
        return;
    constexpr int kWidth = 24;
    // With 5 of 12 pictures done, 5 * 24 / 12 fills 10 of the 24 cells. The cap keeps the count of
    // '-' below from going negative.
    const int filled = std::min(kWidth, done_ * kWidth / planned_);
    const qint64 elapsed = clock_.elapsed();
    QString left = QStringLiteral("--:--");
    if (done_ > 0) {
        // The average time per picture so far, times those left: 30000 ms for 10 of 25 gives 30000
        // * 15 / 10 / 1000 = 45, shown as "0:45". Multiplying first keeps the precision of the
        // integer division.
        const qint64 seconds = elapsed * (planned_ - std::min(done_, planned_)) / done_ / 1000;
        left = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    QString where = QFileInfo(current_).fileName();
    if (!layer.isEmpty())
        where += QStringLiteral(": ") + layer;
    // "\r" goes back just one terminal row, so a bar long enough to wrap would leave remains
    // behind. 39 characters and the ellipsis make 40.
    if (where.size() > 40)
        where = where.left(39) + QChar(0x2026);
    Print(output_.err,
          QStringLiteral("\r\033[K[%1%2] %3/%4  %5  %6 left")
              .arg(QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char('-')))
              .arg(done_)
              .arg(planned_)
              .arg(where, left));
    barShown_ = true;
}

int PlannedPictures(const BatchPlan& plan, const BatchSettings& settings) {
    int pictures = 0;
    // The condition adds 1 or 0. It must leave groups out as layerDone does, or the bar would not
    // end at its total.
    for (const BatchDocument& document : plan.documents)
        for (const BatchLayer& layer : document.layers)
            pictures += !layer.group && InRun(layer, settings);
    return pictures;
}

QString InterruptedLine(const BatchPlan& plan, const std::vector<BatchDocument>& results,
                        const BatchSettings& settings) {
    const int planned = PlannedFiles(plan, settings);
    const qsizetype notStarted = std::count_if(results.begin(), results.end(),
                                               [](const BatchDocument& d) { return !d.started; });
    // The plural follows the total, not the number reached: "1 of 1 file", but "1 of 2 files".
    return QStringLiteral("tessaply: interrupted after %1 of %2 %3; %4 of %5 %6 not started\n")
        .arg(WrittenFiles(results))
        .arg(planned)
        .arg(planned == 1 ? QStringLiteral("file") : QStringLiteral("files"))
        .arg(notStarted)
        .arg(results.size())
        .arg(results.size() == 1 ? QStringLiteral("document") : QStringLiteral("documents"));
}
