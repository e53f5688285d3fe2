#include "app/command_line.h"

#include "app/interrupt_signals.h"
#include "export/batch/manifest.h"
#include "export/batch/plan.h"
#include "export/batch/run.h"
#include "export/output_formats.h"
#include "joblist/folder_search.h"
#include "pictures/output_file.h"
#include "pictures/png_writer.h"
#include "pictures/stop_request.h"
#include "platform/file_attributes.h"
#include "platform/vendor.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace {

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

struct Options {
    BatchSettings settings;
    QStringList paths;
    bool dryRun = false;
    bool quiet = false;
    QString manifest;  // empty: none
    bool keepTree = false;
};

// A usage error: what is wrong, for stderr, and exit code 2.
struct UsageError {
    QString problem;
};

OutputFormat ParseFormat(const QString& text) {
    if (const std::optional<OutputFormat> format = FormatNamed(text))
        return *format;
    throw UsageError{
        QStringLiteral("--format: unknown format \"%1\" (%2)").arg(text, FormatNames())};
}

// The whole number an option was given, within [least, most].
int NumberOf(const QCommandLineParser& parser, const QCommandLineOption& option,
             const QString& shown, int least, int most) {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (ok && value >= least && value <= most)
        return value;
    const QString range = most == std::numeric_limits<int>::max()
                              ? QStringLiteral("a number of at least %1").arg(least)
                              : QStringLiteral("a number from %1 to %2").arg(least).arg(most);
    throw UsageError{
        QStringLiteral("%1 takes %2, not \"%3\"").arg(shown, range, parser.value(option))};
}

std::vector<LayerGlob> GlobsOf(const QCommandLineParser& parser, const QCommandLineOption& option,
                               const QString& shown) {
    std::vector<LayerGlob> globs;
    for (const QString& value : parser.values(option)) {
        if (value.isEmpty())
            throw UsageError{QStringLiteral("%1 takes a pattern, not an empty one").arg(shown)};
        globs.emplace_back(value);
    }
    return globs;
}

// "1,2,0.5": numbers above 0, each once.
std::vector<double> ParseScales(const QString& text) {
    std::vector<double> scales;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const double scale = part.trimmed().toDouble(&ok);
        if (!ok || !(scale > 0) || scale > 64 ||
            std::find(scales.begin(), scales.end(), scale) != scales.end())
            throw UsageError{QStringLiteral("--scale takes a list of different numbers above 0 "
                                            "and at most 64, such as 1,2,0.5, not \"%1\"")
                                 .arg(text)};
        scales.push_back(scale);
    }
    return scales;
}

// "N" or "X,Y", whole numbers of at least 0.
void ParsePadding(const QString& text, BatchSettings& settings) {
    const QStringList parts = text.split(QLatin1Char(','));
    bool ok = parts.size() <= 2;
    std::vector<int> values;
    for (const QString& part : parts) {
        bool number = false;
        values.push_back(part.trimmed().toInt(&number));
        ok = ok && number && values.back() >= 0 && values.back() <= 100000;
    }
    if (!ok)
        throw UsageError{QStringLiteral("--padding takes N or X,Y, whole numbers of at least 0, "
                                        "not \"%1\"")
                             .arg(text)};
    settings.padX = values.front();
    settings.padY = values.back();
}

// Makes the output folder when missing and proves it writable by writing a file there.
void ReadyOutputFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    if (!FolderExists(absolute) && !QDir().mkpath(absolute))
        throw UsageError{QStringLiteral("cannot create the output folder %1").arg(folder)};
    if (!FolderExists(absolute))
        throw UsageError{QStringLiteral("the output folder %1 is not a folder").arg(folder)};
    int error = 0;
    const QString probe = CreateUniqueFile(absolute, QStringLiteral(".probe"), &error);
    if (probe.isEmpty())
        throw UsageError{QStringLiteral("cannot write to the output folder %1: %2")
                             .arg(folder, SystemErrorText(error))};
    QFile::remove(probe);
}

Options ParseArguments(const QStringList& arguments, QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Saves every layer of Photoshop documents (PSD, PSB) as a file of its own, named after\n"
        "the document, its groups, the layer's position and its name. Folders are searched,\n"
        "with the folders below them, for *.psd and *.psb files."));
    parser.addPositionalArgument(QStringLiteral("export"),
                                 QStringLiteral("Export without a window."));
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Documents and folders."),
                                 QStringLiteral("PATH..."));
    const QString defaultFormat = NameOf(BatchSettings().format);
    const QCommandLineOption format(
        {QStringLiteral("f"), QStringLiteral("format")},
        QStringLiteral("Output format: %1 (default %2).").arg(FormatNames(), defaultFormat),
        QStringLiteral("format"), defaultFormat);
    const QCommandLineOption output(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Output folder, made when missing (default: the current folder)."),
        QStringLiteral("folder"), QStringLiteral("."));
    const QCommandLineOption jobs(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Threads doing pixel work in all, over documents and within one "
                       "(default: the number of cores)."),
        QStringLiteral("n"));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("Print the names the layers would get; write nothing."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Report failures only."));
    const QCommandLineOption manifest(
        QStringLiteral("manifest"),
        QStringLiteral("Describe every layer (bounds, visibility, opacity, blend "
                       "key, file) in a JSON file."),
        QStringLiteral("file"));
    const QCommandLineOption visibleOnly(
        QStringLiteral("visible-only"),
        QStringLiteral("Leave out layers that are hidden or in a hidden group."));
    const QCommandLineOption canvas(
        QStringLiteral("canvas"),
        QStringLiteral("Write every layer on a transparent document-sized canvas."));
    const QCommandLineOption pngLevel(
        QStringLiteral("png-level"),
        QStringLiteral("PNG compression, 0 (stored, the fastest and largest) to 9 (the "
                       "smallest files, the slowest); the default %1.")
            .arg(kPngDefaultLevel),
        QStringLiteral("level"), QString::number(kPngDefaultLevel));
    const QCommandLineOption quality(
        QStringLiteral("quality"),
        QStringLiteral("JPG and lossy WebP quality, 1 (the smallest files) to 100 (the best "
                       "pictures). JPG files are at 100 unless given; WebP files are lossless "
                       "unless given."),
        QStringLiteral("q"));
    const QCommandLineOption composite(
        QStringLiteral("composite"),
        QStringLiteral("Also write each document rendered from its visible layers, as "
                       "DOCUMENT.EXT."));
    const QCommandLineOption compositeOnly(
        QStringLiteral("composite-only"),
        QStringLiteral("Write only each document rendered from its visible layers."));
    const QCommandLineOption mergeGroups(
        QStringLiteral("merge-groups"),
        QStringLiteral("Write every group this deep (1: the top-level groups) as one picture of "
                       "what it shows, instead of its layers."),
        QStringLiteral("depth"));
    const QCommandLineOption only(
        QStringLiteral("only"),
        QStringLiteral("Write only the layers whose path (Group/Sub/Layer) matches the pattern; "
                       "the others keep the names of a full run. Repeatable."),
        QStringLiteral("glob"));
    const QCommandLineOption skip(
        QStringLiteral("skip"),
        QStringLiteral("Leave out the layers whose path matches the pattern. Repeatable."),
        QStringLiteral("glob"));
    const QCommandLineOption trim(
        QStringLiteral("trim"),
        QStringLiteral("Cut every picture to the bounds of its pixels that are not fully "
                       "transparent."));
    const QCommandLineOption padding(
        QStringLiteral("padding"),
        QStringLiteral("A transparent border of N pixels around every picture, or X left and "
                       "right and Y top and bottom, after trimming and scaling."),
        QStringLiteral("n|x,y"));
    const QCommandLineOption name(
        QStringLiteral("name"),
        QStringLiteral("The file names, from the fields {doc}, {groups}, {path}, {prefix}, "
                       "{index}, {name} and {scale}; a \"/\" makes folders (default "
                       "%1).")
            .arg(QString::fromLatin1(NameTemplate::kDefault)),
        QStringLiteral("template"));
    const QCommandLineOption scale(
        QStringLiteral("scale"),
        QStringLiteral("One picture per scale, resampled (Lanczos-3, premultiplied alpha), "
                       "e.g. 1,2,0.5; the name template then needs {scale}."),
        QStringLiteral("list"));
    const QCommandLineOption keepTree(
        QStringLiteral("keep-tree"),
        QStringLiteral("Write the documents found in a folder below the output folder at their "
                       "own folder's place in it."));
    const QCommandLineOption underlay(
        QStringLiteral("underlay"),
        QStringLiteral("Render the layers whose path (Group/Sub/Layer) matches the pattern "
                       "beneath every other picture instead of writing them; * and ? are "
                       "wildcards, case is ignored. Repeatable."),
        QStringLiteral("glob"));
    const QCommandLineOption overlay(
        QStringLiteral("overlay"),
        QStringLiteral("The same, rendered above every other picture. Repeatable."),
        QStringLiteral("glob"));
    // clang-format off
    parser.addOptions({format, output, jobs, dryRun, quiet, manifest, visibleOnly, canvas,
                       pngLevel, quality, composite, compositeOnly, mergeGroups, underlay,
                       overlay, only, skip, trim, padding, name, keepTree, scale});
    // clang-format on
    parser.addHelpOption();
    parser.addVersionOption();
    if (!parser.parse(QStringList{QStringLiteral("tessaply")} + arguments))
        throw UsageError{parser.errorText()};

    Options options;
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version")))
        return options;
    const OutputFormat chosen = ParseFormat(parser.value(format));
    options.settings.format = chosen;
    options.settings.jobs = parser.isSet(jobs) ? NumberOf(parser, jobs, QStringLiteral("-j"), 1,
                                                          std::numeric_limits<int>::max())
                                               : QThread::idealThreadCount();
    // An option the chosen format does not use is a mistake, not a wish to ignore.
    const struct {
        const QCommandLineOption& option;
        EncoderOption sets;
    } encoderOptions[] = {{pngLevel, EncoderOption::PngLevel}, {quality, EncoderOption::Quality}};
    for (const auto& [option, sets] : encoderOptions)
        if (parser.isSet(option) && !Takes(chosen, sets))
            throw UsageError{
                QStringLiteral("--%1 applies to %2 files only, not to -f %3")
                    .arg(option.names().constFirst(), FormatsTaking(sets), parser.value(format))};
    EncoderSettings& encoders = options.settings.encoders;
    encoders.pngLevel =
        NumberOf(parser, pngLevel, QStringLiteral("--png-level"), kPngStoredLevel, kPngBestLevel);
    if (parser.isSet(quality)) {
        const int q = NumberOf(parser, quality, QStringLiteral("--quality"), 1, 100);
        encoders.jpegQuality = q;
        encoders.webp.lossless = false;
        encoders.webp.quality = q;
    }
    options.dryRun = parser.isSet(dryRun);
    options.quiet = parser.isSet(quiet);
    options.settings.visibleOnly = parser.isSet(visibleOnly);
    options.settings.canvas = parser.isSet(canvas);
    options.settings.composite = parser.isSet(composite);
    options.settings.compositeOnly = parser.isSet(compositeOnly);
    if (parser.isSet(mergeGroups))
        options.settings.mergeGroupDepth =
            NumberOf(parser, mergeGroups, QStringLiteral("--merge-groups"), 1, 100);
    options.settings.underlays = GlobsOf(parser, underlay, QStringLiteral("--underlay"));
    options.settings.overlays = GlobsOf(parser, overlay, QStringLiteral("--overlay"));
    options.settings.only = GlobsOf(parser, only, QStringLiteral("--only"));
    options.settings.skip = GlobsOf(parser, skip, QStringLiteral("--skip"));
    options.settings.trim = parser.isSet(trim);
    if (options.settings.trim && options.settings.canvas)
        throw UsageError{
            QStringLiteral("--trim and --canvas cannot be used together: a "
                           "canvas picture is the document's size")};
    if (parser.isSet(padding))
        ParsePadding(parser.value(padding), options.settings);
    if (parser.isSet(name)) {
        QString problem;
        options.settings.names = NameTemplate::parse(parser.value(name), &problem);
        if (!options.settings.names)
            throw UsageError{problem};
    }
    options.keepTree = parser.isSet(keepTree);
    if (parser.isSet(scale))
        options.settings.scales = ParseScales(parser.value(scale));
    const bool namesScale =
        !options.settings.names || options.settings.names->uses(QStringLiteral("{scale}"));
    if (options.settings.scales.size() > 1 && !namesScale)
        throw UsageError{
            QStringLiteral("--name needs {scale} when --scale asks for several "
                           "scales, or their files would clash")};
    if (parser.isSet(manifest)) {
        options.manifest = parser.value(manifest);
        // Its folder is made as the output folder is: it may well lie in it.
        QDir().mkpath(QFileInfo(options.manifest).absolutePath());
        // Found out now, not after the work: a new file there must be possible.
        OutputFile probe(options.manifest);
        if (!probe.isOpen())
            throw UsageError{QStringLiteral("cannot write the manifest %1: %2")
                                 .arg(options.manifest, SystemErrorText(probe.error()))};
    }
    options.paths = parser.positionalArguments().mid(1);  // past "export"
    if (options.paths.isEmpty())
        throw UsageError{QStringLiteral("no document or folder given")};
    const QString folder = parser.value(output);
    options.settings.outputFolder = folder;
    if (!options.dryRun)
        ReadyOutputFolder(folder);
    return options;
}

// Documents as given, and for each folder the PSD and PSB files in it and
// below, in the order "Add All" finds them; the output folder and what lies
// below it are not searched, so a run never reads what it or an earlier
// run wrote there. With `subfolders`, each document's folder relative to the
// folder it was found in ("" for documents given as files).
QStringList ExpandPaths(const QStringList& paths, const QString& outputFolder,
                        const CommandOutput& output, QStringList* subfolders) {
    QStringList documents;
    for (const QString& path : paths) {
        if (!FolderExists(path)) {
            documents.append(path);
            if (subfolders)
                subfolders->append(QString());
            continue;
        }
        const auto failed = [&](const QString& reason) {
            Print(output.err, QStringLiteral("tessaply: %1\n").arg(reason));
        };
        const QStringList found = SearchFolders(
            {path}, {QStringLiteral("*.psd"), QStringLiteral("*.psb")}, failed, outputFolder);
        documents += found;
        if (!subfolders)
            continue;
        for (const QString& document : found) {
            const QString relative = QDir(path).relativeFilePath(QFileInfo(document).path());
            subfolders->append(relative == QLatin1String(".") ? QString() : relative + '/');
        }
    }
    return documents;
}

QString Where(const BatchLayer& layer) {
    QStringList parts = layer.groups;
    parts.append(layer.name);
    return parts.join(QLatin1Char('/'));
}

// Reports the run on stderr: failures and skipped layers as lines, and the
// progress as a bar on a terminal or a line per document elsewhere.
class Reporter final : public BatchListener {
public:
    Reporter(const CommandOutput& output, bool quiet, int plannedLayers)
        : output_(output), quiet_(quiet), planned_(std::max(plannedLayers, 1)) {
        clock_.start();
    }

    void documentStarted(const BatchDocument& document) override {
        current_ = document.path;
        drawBar(QString());
    }
    void layerDone(const BatchDocument& document, const BatchLayer& layer) override {
        // A stopped run hurries through what it will not write.
        if (layer.outcome == BatchLayer::Outcome::Interrupted)
            return;
        if (!layer.group)
            ++done_;
        current_ = document.path;
        drawBar(layer.name);
    }
    void documentDone(const BatchDocument& document) override {
        QString lines;
        if (!document.error.isEmpty())
            lines += QStringLiteral("%1: %2\n").arg(document.path, document.error);
        if (!document.unrendered.isEmpty())
            lines += QStringLiteral("%1: not rendered: %2\n")
                         .arg(document.path, document.unrendered.join(QStringLiteral(", ")));
        const auto& layers = document.layers;
        int written = 0;
        for (size_t i = 0; i < layers.size(); ++i) {
            const BatchLayer& layer = layers[i];
            if (layer.outcome == BatchLayer::Outcome::Written)
                ++written;
            if (layer.outcome == BatchLayer::Outcome::NoPixels && !quiet_)
                lines +=
                    QStringLiteral("%1: %2: skipped, no pixels\n").arg(document.path, Where(layer));
            if (layer.outcome == BatchLayer::Outcome::EmptyAfterTrim && !quiet_)
                lines += QStringLiteral("%1: %2: skipped, empty after trim\n")
                             .arg(document.path, Where(layer));
            if (layer.outcome != BatchLayer::Outcome::Failed)
                continue;
            failed_ = true;
            lines += QStringLiteral("%1: %2: %3\n").arg(document.path, Where(layer), layer.reason);
            const bool inGroup = layer.group || !layer.groups.isEmpty();
            if (!inGroup)
                continue;
            int notAttempted = 0;
            while (i + 1 < layers.size() &&
                   layers[i + 1].outcome == BatchLayer::Outcome::NotAttempted) {
                ++notAttempted;
                ++i;
            }
            const QString group = layer.groups.isEmpty() ? layer.name : layer.groups.constFirst();
            lines += QStringLiteral("%1 layers of %2 not attempted\n").arg(notAttempted).arg(group);
        }
        if (!document.error.isEmpty())
            failed_ = true;
        if (!quiet_ && !output_.errIsTerminal)
            lines += QStringLiteral("%1: %2 written\n").arg(document.path).arg(written);
        clearBar();
        Print(output_.err, lines);
        drawBar(QString());
    }
    // Ends the bar's line once the batch is over.
    void finish() { clearBar(); }
    bool anyFailed() const { return failed_; }

private:
    void clearBar() {
        if (barShown_)
            Print(output_.err, QStringLiteral("\r\033[K"));
        barShown_ = false;
    }
    void drawBar(const QString& layer) {
        if (quiet_ || !output_.errIsTerminal)
            return;
        constexpr int kWidth = 24;
        const int filled = std::min(kWidth, done_ * kWidth / planned_);
        const qint64 elapsed = clock_.elapsed();
        QString left = QStringLiteral("--:--");
        if (done_ > 0) {
            const qint64 seconds = elapsed * (planned_ - std::min(done_, planned_)) / done_ / 1000;
            left = QStringLiteral("%1:%2")
                       .arg(seconds / 60)
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        }
        QString where = QFileInfo(current_).fileName();
        if (!layer.isEmpty())
            where += QStringLiteral(": ") + layer;
        if (where.size() > 40)
            where = where.left(39) + QChar(0x2026);
        Print(output_.err, QStringLiteral("\r\033[K[%1%2] %3/%4  %5  %6 left")
                               .arg(QString(filled, QLatin1Char('#')),
                                    QString(kWidth - filled, QLatin1Char('-')))
                               .arg(done_)
                               .arg(planned_)
                               .arg(where, left));
        barShown_ = true;
    }

    const CommandOutput& output_;
    bool quiet_;
    int planned_;
    int done_ = 0;
    QString current_;
    QElapsedTimer clock_;
    bool barShown_ = false;
    bool failed_ = false;
};

// The files the plan names: every scale of every picture in the run.
int PlannedFiles(const BatchPlan& plan, const BatchSettings& settings) {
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

// How far a stopped run got, for stderr.
QString InterruptedLine(const BatchPlan& plan, const std::vector<BatchDocument>& results,
                        const BatchSettings& settings) {
    const int planned = PlannedFiles(plan, settings);
    const qsizetype notStarted = std::count_if(results.begin(), results.end(),
                                               [](const BatchDocument& d) { return !d.started; });
    return QStringLiteral("tessaply: interrupted after %1 of %2 %3; %4 of %5 %6 not started\n")
        .arg(WrittenFiles(results))
        .arg(planned)
        .arg(planned == 1 ? QStringLiteral("file") : QStringLiteral("files"))
        .arg(notStarted)
        .arg(results.size())
        .arg(results.size() == 1 ? QStringLiteral("document") : QStringLiteral("documents"));
}

}  // namespace

QStringList AbsoluteDocumentPaths(const QStringList& arguments) {
    QStringList documents;
    for (const QString& argument : arguments)
        documents.append(QDir::cleanPath(QDir::current().absoluteFilePath(argument)));
    return documents;
}

bool IsExportCommand(const QStringList& arguments) {
    return !arguments.isEmpty() && arguments.constFirst() == QLatin1String("export");
}

int RunExportCommand(const QStringList& arguments, const CommandOutput& output) {
    QCommandLineParser parser;
    Options options;
    try {
        options = ParseArguments(arguments, parser);
    } catch (const UsageError& error) {
        Print(output.err, QStringLiteral("tessaply export: %1\nTry 'tessaply export --help'.\n")
                              .arg(error.problem));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QString help = parser.helpText();
        help.replace(0, help.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: tessaply export [options] PATH..."));
        Print(output.out, help);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        Print(output.out,
              QStringLiteral("%1 %2\n").arg(Product::kName, QStringLiteral(TESSAPLY_VERSION)));
        return 0;
    }

    // A stop found while the documents are searched and planned still ends
    // the run before its first file, with the manifest and the line below.
    StopRequest stop;
    std::optional<InterruptSignals> interrupts;
    if (!options.dryRun)
        interrupts.emplace(stop);
    QStringList subfolders;
    const QStringList documents = ExpandPaths(options.paths, options.settings.outputFolder, output,
                                              options.keepTree ? &subfolders : nullptr);
    const BatchPlan plan = PlanBatch(documents, options.settings, subfolders);

    if (options.dryRun) {
        bool failed = false;
        for (const BatchDocument& document : plan.documents) {
            if (!document.error.isEmpty()) {
                Print(output.err, QStringLiteral("%1: %2\n").arg(document.path, document.error));
                failed = true;
            }
            for (const BatchLayer& layer : document.layers)
                if (InRun(layer, options.settings))
                    for (const BatchLayer::Scaled& scaled : layer.files)
                        Print(output.out, scaled.file + QLatin1Char('\n'));
        }
        return failed ? 1 : 0;
    }

    int plannedLayers = 0;
    for (const BatchDocument& document : plan.documents)
        for (const BatchLayer& layer : document.layers)
            plannedLayers += !layer.group && InRun(layer, options.settings);
    Reporter reporter(output, options.quiet, plannedLayers);
    const std::vector<BatchDocument> results = RunBatch(plan, options.settings, reporter, stop);
    reporter.finish();
    const int caught = interrupts->caught();
    bool failed = reporter.anyFailed();
    if (!options.manifest.isEmpty()) {
        const QByteArray json = BatchManifest(results, options.settings, caught != 0);
        OutputFile out(options.manifest);
        if (!out.isOpen() || !out.write(json.constData(), size_t(json.size())) || !out.commit()) {
            Print(output.err, QStringLiteral("tessaply export: cannot write the manifest %1: %2\n")
                                  .arg(options.manifest, SystemErrorText(out.error())));
            failed = true;
        }
    }
    if (caught != 0) {
        Print(output.err, InterruptedLine(plan, results, options.settings));
        return 128 + caught;
    }
    return failed ? 1 : 0;
}
