#include "app/command_line.h"

#include "app/command_line_options.h"
#include "app/command_line_reporter.h"
#include "app/interrupt_signals.h"
#include "export/batch/manifest.h"
#include "export/batch/plan.h"
#include "export/batch/run.h"
#include "joblist/folder_search.h"
#include "pictures/output_file.h"
#include "pictures/stop_request.h"
#include "platform/file_attributes.h"
#include "platform/vendor.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

// Documents as given, and for each folder the PSD and PSB files in it and
// below, in the order "Add All" finds them; the output folder and what lies
// below it are not searched, so a run never reads what it or an earlier
// run wrote there. With `subfolders`, each document's folder relative to the
// folder it was found in ("" for documents given as files).
QStringList ExpandPaths(const QStringList& paths, const QString& outputFolder,
                        const CommandOutput& output, QStringList* subfolders) {
    QStringList documents;
    for (const QString& path : paths) {
        // Whatever is not a folder is taken as a document, a path that does not exist included;
        // neither existence nor extension is checked here.
        if (!FolderExists(path)) {
            documents.append(path);
            // The two lists grow in step: entry i of `subfolders` belongs to entry i of
            // `documents`, so a document given as a file needs its empty entry.
            if (subfolders)
                subfolders->append(QString());
            continue;
        }
        // Failures of the search are printed even with --quiet, and the documents that were found
        // are used all the same.
        const auto failed = [&](const QString& reason) {
            Print(output.err, QStringLiteral("tessaply: %1\n").arg(reason));
        };
        // Folders are searched one at a time, so that each document can be related to the folder
        // it was found in.
        const QStringList found = SearchFolders(
            {path}, {QStringLiteral("*.psd"), QStringLiteral("*.psb")}, failed, outputFolder);
        documents += found;
        if (!subfolders)
            continue;
        for (const QString& document : found) {
            // For the folder "in", the document "in/a/b/x.psd" gives "a/b/", while "in/x.psd"
            // gives ".", which becomes the empty string. The slash at the end lets the result be
            // put straight before a file name.
            const QString relative = QDir(path).relativeFilePath(QFileInfo(document).path());
            subfolders->append(relative == QLatin1String(".") ? QString() : relative + '/');
        }
    }
    return documents;
}

// The names the plan gives, one a line; 1 when a document cannot be read.
int PrintDryRun(const BatchPlan& plan, const ExportOptions& options, const CommandOutput& output) {
    const BatchSettings& settings = options.settings;
    bool failed = false;
    for (const BatchDocument& document : plan.documents) {
        if (!document.error.isEmpty()) {
            Print(output.err,
                  QStringLiteral("%1: %2\n").arg(DocumentLabel(document), document.error));
            failed = true;
        }
        if (document.noArtboards && !options.quiet)
            Print(output.err, NoArtboardsLine(document));
        if (!options.quiet)
            Print(output.err, WarningLines(document));
        for (const BatchLayer& layer : document.layers)
            if (InRun(layer, settings))
                for (const BatchLayer::Scaled& scaled : layer.files)
                    Print(output.out, scaled.file + QLatin1Char('\n'));
        for (const EmbeddedFile& file : document.embedded) {
            if (file.outcome == EmbeddedFile::Outcome::Failed) {
                Print(output.err,
                      QStringLiteral("%1: %2\n").arg(DocumentLabel(document), file.reason));
                failed = true;
                continue;
            }
            Print(output.out, file.file + QLatin1Char('\n'));
            if (file.madeSafe && !options.quiet)
                Print(output.err, MadeSafeLine(document, file));
        }
    }
    return failed ? 1 : 0;
}

// False, having said why, when the manifest cannot be written.
bool WriteManifest(const ExportOptions& options, const std::vector<BatchDocument>& results,
                   bool interrupted, const CommandOutput& output) {
    const QByteArray json = BatchManifest(results, options.settings, interrupted);
    OutputFile out(options.manifest);
    if (out.isOpen() && out.write(json.constData(), size_t(json.size())) && out.commit())
        return true;
    Print(output.err, QStringLiteral("tessaply export: cannot write the manifest %1: %2\n")
                          .arg(options.manifest, SystemErrorText(out.error())));
    return false;
}

}  // namespace

// cleanPath works on the text alone: in the folder /work/in, "../a.psd" becomes "/work/a.psd",
// whether or not such a file exists.
QStringList AbsoluteDocumentPaths(const QStringList& arguments) {
    QStringList documents;
    for (const QString& argument : arguments)
        documents.append(QDir::cleanPath(QDir::current().absoluteFilePath(argument)));
    return documents;
}

bool IsExportCommand(const QStringList& arguments) {
    // The test for an empty list has to come first, as constFirst needs an element. Only the exact
    // word counts, so a document of that name can still be opened as "./export".
    return !arguments.isEmpty() && arguments.constFirst() == QLatin1String("export");
}

int RunExportCommand(const QStringList& arguments, const CommandOutput& output) {
    QCommandLineParser parser;
    ExportOptions options;
    try {
        options = ParseArguments(arguments, parser);
    } catch (const UsageError& error) {
        Print(output.err, QStringLiteral("tessaply export: %1\nTry 'tessaply export --help'.\n")
                              .arg(error.problem));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        Print(output.out, ExportHelp(parser));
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
    if (options.dryRun)
        return PrintDryRun(plan, options, output);

    ExportReporter reporter(output, options.quiet, PlannedPictures(plan, options.settings));
    const std::vector<BatchDocument> results = RunBatch(plan, options.settings, reporter, stop);
    reporter.finish();
    const int caught = interrupts->caught();
    bool failed = reporter.anyFailed();
    if (!options.manifest.isEmpty() && !WriteManifest(options, results, caught != 0, output))
        failed = true;
    if (caught != 0) {
        Print(output.err, InterruptedLine(plan, results, options.settings));
        return 128 + caught;
    }
    return failed ? 1 : 0;
}
