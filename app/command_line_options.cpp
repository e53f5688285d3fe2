/*
 * Turns the arguments of an export run into an ExportOptions, throwing UsageError at the first
 * mistake, which RunExportCommand prints before returning 2. OptionSet declares the options, and
 * the same objects later serve as the keys by which the small readers look up values in the
 * parser. ParseArguments sets the order: a setting is stored first, then the Refuse functions
 * check it against the others, so a check moved above the reader it depends on would see only
 * defaults. The steps that touch the disk, ReadManifest and ReadPaths, come last, when the
 * combinations of options have already been accepted.
 */
#include "app/command_line_options.h"

#include "export/output_formats.h"
#include "pictures/output_file.h"
#include "pictures/png_writer.h"
#include "platform/file_attributes.h"
#include "psd/read/layer_kind.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace {

// Used only to list the kinds in the help and in error messages. Which names are accepted is up to
// psd::parseLayerKind, so a kind added there has to be added here as well to be shown to the user.
constexpr psd::LayerKind kKinds[] = {
    psd::LayerKind::Pixel, psd::LayerKind::Group,      psd::LayerKind::Artboard,
    psd::LayerKind::Text,  psd::LayerKind::Shape,      psd::LayerKind::SmartObject,
    psd::LayerKind::Fill,  psd::LayerKind::Adjustment,
};

QString KindName(psd::LayerKind kind) {
    // A string_view need not end in a null character, so its length is passed along with the
    // pointer.
    const std::string_view name = psd::layerKindName(kind);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString KindNames() {
    QStringList names;
    for (const psd::LayerKind kind : kKinds)
        names.append(KindName(kind));
    return names.join(QStringLiteral(", "));
}

// Every option with its help, in the order the help lists them.
struct OptionSet {
    // The default is taken from a default-constructed BatchSettings, for the help text and for the
    // value alike, so the two cannot drift apart. Because it has a default, parser.value() gives a
    // format name even when -f is absent, and ParseFormat needs no isSet test.
    QCommandLineOption format{{QStringLiteral("f"), QStringLiteral("format")},
                              QStringLiteral("Output format: %1 (default %2).")
                                  .arg(FormatNames(), NameOf(BatchSettings().format)),
                              QStringLiteral("format"),
                              NameOf(BatchSettings().format)};
    // The default "." lets ReadPaths use the value without asking whether the option was given.
    QCommandLineOption output{
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Output folder, made when missing (default: the current folder)."),
        QStringLiteral("folder"),
        QStringLiteral(".")};
    // Declared without a default value, as the number of cores is only known at run time; JobsOf
    // tests isSet instead.
    QCommandLineOption jobs{{QStringLiteral("j"), QStringLiteral("jobs")},
                            QStringLiteral("Threads doing pixel work in all, over documents and "
                                           "within one (default: the number of cores)."),
                            QStringLiteral("n")};
    QCommandLineOption dryRun{
        QStringLiteral("dry-run"),
        QStringLiteral("Print the names the layers would get; write nothing.")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("Report failures only.")};
    QCommandLineOption manifest{QStringLiteral("manifest"),
                                QStringLiteral("Describe every layer (bounds, visibility, opacity, "
                                               "blend key, file) in a JSON file."),
                                QStringLiteral("file")};
    QCommandLineOption visibleOnly{
        QStringLiteral("visible-only"),
        QStringLiteral("Leave out layers that are hidden or in a hidden group.")};
    QCommandLineOption canvas{
        QStringLiteral("canvas"),
        QStringLiteral("Write every layer on a transparent document-sized canvas.")};
    QCommandLineOption artboardCanvas{
        QStringLiteral("artboard-canvas"),
        QStringLiteral("Write every layer inside an artboard on a transparent canvas of the "
                       "artboard's rectangle, and the others on the document's.")};
    // With a default, ReadEncoders can read the level unconditionally. isSet stays false until the
    // user types the option, and RefuseUnusedEncoderOptions relies on that: the default level must
    // not count as a PNG option given to another format.
    QCommandLineOption pngLevel{
        QStringLiteral("png-level"),
        QStringLiteral("PNG compression, 0 (stored, the fastest and largest) to 9 (the "
                       "smallest files, the slowest); the default %1.")
            .arg(kPngDefaultLevel),
        QStringLiteral("level"), QString::number(kPngDefaultLevel)};
    // No default value here: leaving the option out differs from giving any number, since giving
    // one switches WebP from lossless to lossy (see ReadEncoders).
    QCommandLineOption quality{
        QStringLiteral("quality"),
        QStringLiteral("JPG and lossy WebP quality, 1 (the smallest files) to 100 (the best "
                       "pictures). JPG files are at 100 unless given; WebP files are lossless "
                       "unless given."),
        QStringLiteral("q")};
    QCommandLineOption composite{
        QStringLiteral("composite"),
        QStringLiteral("Also write each document rendered from its visible layers, as "
                       "DOCUMENT.EXT.")};
    QCommandLineOption compositeOnly{
        QStringLiteral("composite-only"),
        QStringLiteral("Write only each document rendered from its visible layers.")};
    QCommandLineOption artboards{
        QStringLiteral("artboards"),
        QStringLiteral("Write only the artboards, each as one picture of its rectangle over its "
                       "background, empty and hidden ones too.")};
    QCommandLineOption comps{
        QStringLiteral("comps"),
        QStringLiteral("Write only the layer comps, each as one picture of the document as the "
                       "comp shows it (with --artboards: its artboards).")};
    QCommandLineOption inComp{
        QStringLiteral("in-comp"),
        QStringLiteral("Export each document as the layer comps whose name matches the pattern "
                       "show it, once per comp; * and ? are wildcards, case is ignored. "
                       "Repeatable."),
        QStringLiteral("glob")};
    QCommandLineOption mergeGroups{
        QStringLiteral("merge-groups"),
        QStringLiteral("Write every group this deep (1: the top-level groups) as one picture of "
                       "what it shows, instead of its layers."),
        QStringLiteral("depth")};
    QCommandLineOption underlay{
        QStringLiteral("underlay"),
        QStringLiteral("Render the layers whose path (Group/Sub/Layer) matches the pattern "
                       "beneath every other picture instead of writing them; * and ? are "
                       "wildcards, case is ignored. Repeatable."),
        QStringLiteral("glob")};
    QCommandLineOption overlay{
        QStringLiteral("overlay"),
        QStringLiteral("The same, rendered above every other picture. Repeatable."),
        QStringLiteral("glob")};
    QCommandLineOption only{
        QStringLiteral("only"),
        QStringLiteral("Write only the layers whose path (Group/Sub/Layer) matches the pattern; "
                       "the others keep the names of a full run. Repeatable."),
        QStringLiteral("glob")};
    QCommandLineOption skip{
        QStringLiteral("skip"),
        QStringLiteral("Leave out the layers whose path matches the pattern. Repeatable."),
        QStringLiteral("glob")};
    QCommandLineOption onlyKind{
        QStringLiteral("only-kind"),
        QStringLiteral("Write only the layers of this kind: %1 (a merged group is a group or an "
                       "artboard). Repeatable.")
            .arg(KindNames()),
        QStringLiteral("kind")};
    QCommandLineOption skipKind{QStringLiteral("skip-kind"),
                                QStringLiteral("Leave out the layers of this kind. Repeatable."),
                                QStringLiteral("kind")};
    QCommandLineOption extractSmartObjects{
        QStringLiteral("extract-smart-objects"),
        QStringLiteral("Also write the file each chosen smart object embeds, as it is, once per "
                       "document, under its own name where its first layer's files go.")};
    QCommandLineOption trim{
        QStringLiteral("trim"),
        QStringLiteral("Cut every picture to the bounds of its pixels that are not fully "
                       "transparent.")};
    QCommandLineOption padding{
        QStringLiteral("padding"),
        QStringLiteral("A transparent border of N pixels around every picture, or X left and "
                       "right and Y top and bottom, after trimming and scaling."),
        QStringLiteral("n|x,y")};
    QCommandLineOption name{
        QStringLiteral("name"),
        QStringLiteral("The file names, from the fields {doc}, {groups}, {path}, {prefix}, "
                       "{index}, {name}, {artboard}, {comp} and {scale}; a \"/\" makes folders "
                       "(default %1).")
            .arg(QString::fromLatin1(NameTemplate::kDefault)),
        QStringLiteral("template")};
    QCommandLineOption keepTree{
        QStringLiteral("keep-tree"),
        QStringLiteral("Write the documents found in a folder below the output folder at their "
                       "own folder's place in it.")};
    QCommandLineOption scale{
        QStringLiteral("scale"),
        QStringLiteral("One picture per scale, resampled (Lanczos-3, premultiplied alpha), "
                       "e.g. 1,2,0.5; the name template then needs {scale}."),
        QStringLiteral("list")};

    // The parser learns of an option only through this list. A member declared above but left out
    // here would be refused as unknown on the command line and be missing from the help.
    QList<QCommandLineOption> all() const {
        return {
            format,        output,    jobs,           dryRun,   quiet,       manifest,
            visibleOnly,   canvas,    artboardCanvas, pngLevel, quality,     composite,
            compositeOnly, artboards, comps,          inComp,   mergeGroups, underlay,
            overlay,       only,      skip,           onlyKind, skipKind,    extractSmartObjects,
            trim,          padding,   name,           keepTree, scale};
    }
};

void DescribeCommand(QCommandLineParser& parser, const OptionSet& options) {
    parser.setApplicationDescription(QStringLiteral(
        "Saves every layer of Photoshop documents (PSD, PSB) as a file of its own, named after\n"
        "the document, its groups, the layer's position and its name. Folders are searched,\n"
        "with the folders below them, for *.psd and *.psb files."));
    // Positional arguments declared here only shape the help; the parser does not demand them.
    // That is why ReadPaths drops the word "export" itself and checks that a path follows.
    parser.addPositionalArgument(QStringLiteral("export"),
                                 QStringLiteral("Export without a window."));
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Documents and folders."),
                                 QStringLiteral("PATH..."));
    parser.addOptions(options.all());
    // These two register the names "help" and "version", which ParseArguments and RunExportCommand
    // look up as plain strings because they have no member in OptionSet.
    parser.addHelpOption();
    parser.addVersionOption();
}

OutputFormat ParseFormat(const QString& text) {
    if (const std::optional<OutputFormat> format = FormatNamed(text))
        return *format;
    throw UsageError{
        QStringLiteral("--format: unknown format \"%1\" (%2)").arg(text, FormatNames())};
}

// The whole number an option was given, within [least, most].
int NumberOf(const QCommandLineParser& parser, const QCommandLineOption& option,
             const QString& shown, int least, int most) {
    // toInt clears ok for empty text, for trailing characters such as "12x" and for numbers too
    // large for an int, so these end in the same error as a number out of range. When an option is
    // repeated, value() gives the last one: "-j 2 -j 4" reads 4.
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (ok && value >= least && value <= most)
        return value;
    // The largest int as `most` stands for "no upper limit", and the message then leaves it out:
    // "-j 0" gives "-j takes a number of at least 1, not "0"", while "--quality 0" is told "a
    // number from 1 to 100".
    const QString range = most == std::numeric_limits<int>::max()
                              ? QStringLiteral("a number of at least %1").arg(least)
                              : QStringLiteral("a number from %1 to %2").arg(least).arg(most);
    // The three texts go into one arg() call, which fills the places in a single pass. With
    // chained calls, a "%1" typed by the user would itself be taken for a place to fill.
    throw UsageError{
        QStringLiteral("%1 takes %2, not \"%3\"").arg(shown, range, parser.value(option))};
}

std::vector<psd::LayerKind> KindsOf(const QCommandLineParser& parser,
                                    const QCommandLineOption& option, const QString& shown) {
    std::vector<psd::LayerKind> kinds;
    // values() holds one entry for each time the option was given, in order, and none when it was
    // not, so an absent option gives an empty list rather than an error.
    for (const QString& value : parser.values(option)) {
        const std::optional<psd::LayerKind> kind = psd::parseLayerKind(value.toStdString());
        if (!kind)
            throw UsageError{
                QStringLiteral("%1: unknown kind \"%2\" (%3)").arg(shown, value, KindNames())};
        kinds.push_back(*kind);
    }
    return kinds;
}

std::vector<LayerGlob> GlobsOf(const QCommandLineParser& parser, const QCommandLineOption& option,
                               const QString& shown) {
    std::vector<LayerGlob> globs;
    for (const QString& value : parser.values(option)) {
        // An empty pattern, as from an unset shell variable in --only "$X", is refused here rather
        // than handed to LayerGlob.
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
    // A third number already decides the outcome, but the loop still runs through all parts; ok
    // can only go from true to false there, so the one test after the loop covers every mistake.
    bool ok = parts.size() <= 2;
    std::vector<int> values;
    for (const QString& part : parts) {
        bool number = false;
        values.push_back(part.trimmed().toInt(&number));
        // Each number must also be at most 100000. A part that is no number makes toInt return 0,
        // which would pass the range test, hence the separate `number` flag.
        ok = ok && number && values.back() >= 0 && values.back() <= 100000;
    }
    if (!ok)
        throw UsageError{QStringLiteral("--padding takes N or X,Y, whole numbers of at least 0, "
                                        "not \"%1\"")
                             .arg(text)};
    // split returns at least one part even for empty text, so values has a front and a back. With
    // one number they are the same element: "8" gives padX 8 and padY 8, while "4,10" gives padX 4
    // and padY 10.
    settings.padX = values.front();
    settings.padY = values.back();
}

// Makes the output folder when missing and proves it writable by writing a file there.
void ReadyOutputFolder(const QString& folder) {
    // The checks and the probe work on the absolute path, but the messages quote the folder as the
    // user typed it.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    if (!FolderExists(absolute) && !QDir().mkpath(absolute))
        throw UsageError{QStringLiteral("cannot create the output folder %1").arg(folder)};
    // Looked up again after mkpath, so that what counts is a folder being there and not merely the
    // reported success of making one.
    if (!FolderExists(absolute))
        throw UsageError{QStringLiteral("the output folder %1 is not a folder").arg(folder)};
    int error = 0;
    // Creating a real file asks the file system itself, which also shows a read-only volume or a
    // full disk that permission bits would not. An empty name means failure, with the reason in
    // `error`; otherwise the file is removed again below.
    const QString probe = CreateUniqueFile(absolute, QStringLiteral(".probe"), &error);
    if (probe.isEmpty())
        throw UsageError{QStringLiteral("cannot write to the output folder %1: %2")
                             .arg(folder, SystemErrorText(error))};
    QFile::remove(probe);
}

int JobsOf(const QCommandLineParser& parser, const OptionSet& o) {
    // Without -j the thread count follows the machine; an explicit count has no upper limit and
    // may exceed the number of cores.
    if (!parser.isSet(o.jobs))
        return QThread::idealThreadCount();
    return NumberOf(parser, o.jobs, QStringLiteral("-j"), 1, std::numeric_limits<int>::max());
}

// An option the chosen format does not use is a mistake, not a wish to ignore.
void RefuseUnusedEncoderOptions(const QCommandLineParser& parser, const OptionSet& o,
                                OutputFormat chosen) {
    // The table refers to the options in `o` instead of copying them, which holds because it lives
    // no longer than this call. A new encoder option needs a row here to be checked against the
    // format.
    const struct {
        const QCommandLineOption& option;
        EncoderOption sets;
    } encoderOptions[] = {{o.pngLevel, EncoderOption::PngLevel},
                          {o.quality, EncoderOption::Quality}};
    for (const auto& [option, sets] : encoderOptions)
        if (parser.isSet(option) && !Takes(chosen, sets))
            throw UsageError{
                // names().constFirst() is the long name for both rows, as neither option has a
                // short one. An option declared short name first, as -f is, would be shown as
                // "--f".
                QStringLiteral("--%1 applies to %2 files only, not to -f %3")
                    .arg(option.names().constFirst(), FormatsTaking(sets), parser.value(o.format))};
}

void ReadEncoders(const QCommandLineParser& parser, const OptionSet& o, EncoderSettings& encoders) {
    // Read whether or not the option was given: its default is the text of kPngDefaultLevel, which
    // passes through the same range check.
    encoders.pngLevel =
        NumberOf(parser, o.pngLevel, QStringLiteral("--png-level"), kPngStoredLevel, kPngBestLevel);
    // Returning here leaves the JPG and WebP settings at the defaults of EncoderSettings,
    // including whether WebP is lossless.
    if (!parser.isSet(o.quality))
        return;
    const int quality = NumberOf(parser, o.quality, QStringLiteral("--quality"), 1, 100);
    // One number serves both encoders, whichever format was chosen: "--quality 80" sets both
    // qualities to 80 and turns lossless WebP off. A format that uses no quality has already been
    // refused by RefuseUnusedEncoderOptions.
    encoders.jpegQuality = quality;
    encoders.webp.lossless = false;
    encoders.webp.quality = quality;
}

// Which layers make pictures, and which pictures are written.
void ReadLayerChoice(const QCommandLineParser& parser, const OptionSet& o,
                     BatchSettings& settings) {
    settings.visibleOnly = parser.isSet(o.visibleOnly);
    settings.composite = parser.isSet(o.composite);
    settings.compositeOnly = parser.isSet(o.compositeOnly);
    settings.artboards = parser.isSet(o.artboards);
    settings.comps = parser.isSet(o.comps);
    settings.inComps = GlobsOf(parser, o.inComp, QStringLiteral("--in-comp"));
    // Left alone when not given. As 1 is the least depth accepted, the tests for mergeGroupDepth >
    // 0 in the Refuse functions hold for any depth the user gives.
    if (parser.isSet(o.mergeGroups))
        settings.mergeGroupDepth =
            NumberOf(parser, o.mergeGroups, QStringLiteral("--merge-groups"), 1, 100);
    settings.underlays = GlobsOf(parser, o.underlay, QStringLiteral("--underlay"));
    settings.overlays = GlobsOf(parser, o.overlay, QStringLiteral("--overlay"));
    settings.only = GlobsOf(parser, o.only, QStringLiteral("--only"));
    settings.skip = GlobsOf(parser, o.skip, QStringLiteral("--skip"));
    settings.onlyKinds = KindsOf(parser, o.onlyKind, QStringLiteral("--only-kind"));
    settings.skipKinds = KindsOf(parser, o.skipKind, QStringLiteral("--skip-kind"));
    settings.extractSmartObjects = parser.isSet(o.extractSmartObjects);
}

void RefuseTrimOnCanvas(const BatchSettings& settings) {
    // Only the document-sized canvas is tested here; --trim with --artboard-canvas is refused in
    // RefuseArtboardMixtures.
    if (settings.trim && settings.canvas)
        throw UsageError{
            QStringLiteral("--trim and --canvas cannot be used together: a "
                           "canvas picture is the document's size")};
}

// Options that ask for pictures the others cannot give: the first pair
// given together is the usage error.
struct Refusal {
    // Already worked out when the list is built, so the settings must be complete before a caller
    // writes its list.
    bool both;
    const char* problem;
};

// Goes by position in the list, not by the order on the command line, so the order of the entries
// decides which message is shown when several pairs clash.
void RefuseAnyOf(std::initializer_list<Refusal> refused) {
    for (const Refusal& refusal : refused)
        if (refusal.both)
            throw UsageError{QString::fromLatin1(refusal.problem)};
}

// --artboards is a run of its own, as --composite-only is, and
// --artboard-canvas a canvas of its own: each refuses what asks for another.
void RefuseArtboardMixtures(const BatchSettings& s) {
    // With "--artboards --composite-only --merge-groups 1" the first two entries both apply, and
    // the user is told about --composite-only. Needs the flags from ReadLayerChoice as well as
    // canvas, artboardCanvas and trim, which ParseArguments sets separately.
    RefuseAnyOf({
        {s.artboards && s.compositeOnly,
         "--artboards and --composite-only cannot be used together: each writes only its own "
         "pictures"},
        {s.artboards && s.mergeGroupDepth > 0,
         "--artboards and --merge-groups cannot be used together: --artboards writes no layer "
         "or group but the artboards"},
        {s.artboards && s.artboardCanvas,
         "--artboards and --artboard-canvas cannot be used together: an artboard's picture is "
         "its rectangle already, and no layer is written"},
        {s.artboardCanvas && s.canvas,
         "--artboard-canvas and --canvas cannot be used together: each lays the layers on a "
         "canvas of its own"},
        {s.artboardCanvas && s.trim,
         "--trim and --artboard-canvas cannot be used together: a canvas picture is its "
         "artboard's size or the document's"},
        {s.artboardCanvas && s.compositeOnly,
         "--artboard-canvas and --composite-only cannot be used together: --composite-only "
         "writes no layer"},
    });
}

// --comps is a run of its own, as --composite-only is.
void RefuseCompMixtures(const BatchSettings& s) {
    // --comps with --artboards is not listed, as that pair has a meaning of its own: the artboards
    // of each comp.
    RefuseAnyOf({
        {s.comps && s.compositeOnly,
         "--comps and --composite-only cannot be used together: each writes only its own "
         "pictures"},
        {s.comps && s.composite,
         "--comps and --composite cannot be used together: --comps writes the document's "
         "picture in each comp"},
        {s.comps && s.mergeGroupDepth > 0,
         "--comps and --merge-groups cannot be used together: --comps writes no layer or group"},
        {s.comps && s.artboardCanvas,
         "--comps and --artboard-canvas cannot be used together: --comps writes no layer"},
    });
}

// A document shown in several comps writes each picture once per comp.
void RefuseNamesWithoutComp(const BatchSettings& settings) {
    // Without --name, names is empty and nothing is refused; only a template the user wrote has to
    // mention {comp}. This reads the results of both ReadLayerChoice and ReadNames, so it must
    // follow them.
    if (InComps(settings) && settings.names && !settings.names->uses(QStringLiteral("{comp}")))
        throw UsageError{
            QStringLiteral("--name needs {comp} with --comps and --in-comp, or the pictures of "
                           "the comps would clash")};
}

void ReadNames(const QCommandLineParser& parser, const OptionSet& o, ExportOptions& options) {
    // Read before the early return, as --keep-tree applies with or without a template.
    options.keepTree = parser.isSet(o.keepTree);
    if (!parser.isSet(o.name))
        return;
    QString problem;
    // parse gives an empty result for a bad template and puts the reason in `problem`, which
    // becomes the whole usage error. When --name is absent, names stays empty, and the later
    // checks take that as the built-in naming.
    options.settings.names = NameTemplate::parse(parser.value(o.name), &problem);
    if (!options.settings.names)
        throw UsageError{problem};
}

void RefuseUnnamedScales(const BatchSettings& settings) {
    // An empty names counts as naming the scale. So "--scale 1,2" alone passes, "--scale 1,2
    // --name {name}" is refused because both sizes would get one file name, and "--scale 2 --name
    // {name}" passes, as a single scale cannot clash with itself.
    const bool namesScale = !settings.names || settings.names->uses(QStringLiteral("{scale}"));
    if (settings.scales.size() > 1 && !namesScale)
        throw UsageError{
            QStringLiteral("--name needs {scale} when --scale asks for several "
                           "scales, or their files would clash")};
}

void ReadManifest(const QCommandLineParser& parser, const OptionSet& o, ExportOptions& options) {
    if (!parser.isSet(o.manifest))
        return;
    options.manifest = parser.value(o.manifest);
    // Asking for a manifest is the only thing in this parsing that turns readContents on.
    options.settings.readContents = true;
    // Its folder is made as the output folder is: it may well lie in it.
    QDir().mkpath(QFileInfo(options.manifest).absolutePath());
    // Found out now, not after the work: a new file there must be possible.
    OutputFile probe(options.manifest);
    // The result of mkpath is not looked at, because a folder that could not be made shows up here
    // as a file that cannot be opened, with the system's reason. The probe is not committed;
    // WriteManifest opens an OutputFile of its own once the run is over.
    if (!probe.isOpen())
        throw UsageError{QStringLiteral("cannot write the manifest %1: %2")
                             .arg(options.manifest, SystemErrorText(probe.error()))};
}

// The documents and folders given, and the folder the files go to.
void ReadPaths(const QCommandLineParser& parser, const OptionSet& o, ExportOptions& options) {
    // "export" is the first positional argument, since IsExportCommand requires it to be the first
    // argument of all. With nothing after it, mid(1) gives an empty list and the next check
    // reports it.
    options.paths = parser.positionalArguments().mid(1);  // past "export"
    if (options.paths.isEmpty())
        throw UsageError{QStringLiteral("no document or folder given")};
    const QString folder = parser.value(o.output);
    options.settings.outputFolder = folder;
    // A dry run neither makes nor probes the output folder. options.dryRun must therefore be set
    // before this function is called.
    if (!options.dryRun)
        ReadyOutputFolder(folder);
}

}  // namespace

ExportOptions ParseArguments(const QStringList& arguments, QCommandLineParser& parser) {
    // Lives only for this call. The parser keeps its own copies of the options, so the caller can
    // still ask it for "help" and print ExportHelp after the return.
    const OptionSet o;
    DescribeCommand(parser, o);
    // parse() takes the first entry for the program's name and skips it, so one is put in front.
    // Unlike process(), it does not print or exit by itself, which leaves errors, help and version
    // to the caller. An unknown option fails here even beside --help.
    if (!parser.parse(QStringList{QStringLiteral("tessaply")} + arguments))
        throw UsageError{parser.errorText()};
    ExportOptions options;
    // The options returned here are bare defaults with no paths, so the caller has to test for
    // help and version before using them, as RunExportCommand does.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version")))
        return options;
    // Read in this order, the first of several mistakes being the one told.
    BatchSettings& settings = options.settings;
    settings.format = ParseFormat(parser.value(o.format));
    settings.jobs = JobsOf(parser, o);
    RefuseUnusedEncoderOptions(parser, o, settings.format);
    ReadEncoders(parser, o, settings.encoders);
    ReadLayerChoice(parser, o, settings);
    settings.canvas = parser.isSet(o.canvas);
    settings.artboardCanvas = parser.isSet(o.artboardCanvas);
    settings.trim = parser.isSet(o.trim);
    RefuseTrimOnCanvas(settings);
    RefuseArtboardMixtures(settings);
    if (parser.isSet(o.padding))
        ParsePadding(parser.value(o.padding), settings);
    ReadNames(parser, o, options);
    if (parser.isSet(o.scale))
        settings.scales = ParseScales(parser.value(o.scale));
    // Has to come after both ReadNames and ParseScales, as it compares the template with the
    // number of scales.
    RefuseUnnamedScales(settings);
    RefuseCompMixtures(settings);
    RefuseNamesWithoutComp(settings);
    options.dryRun = parser.isSet(o.dryRun);
    options.quiet = parser.isSet(o.quiet);
    // Opens files and makes folders, so it stays below the checks that only compare settings: a
    // clash of options is then reported before anything on disk has changed.
    ReadManifest(parser, o, options);
    ReadPaths(parser, o, options);
    return options;
}

QString ExportHelp(const QCommandLineParser& parser) {
    QString help = parser.helpText();
    // The first line of Qt's help is its own usage line, built from the program's name and the
    // declared arguments. Only the text up to the first line break is replaced, so the break and
    // everything after it stay.
    help.replace(0, help.indexOf(QLatin1Char('\n')),
                 QStringLiteral("Usage: tessaply export [options] PATH..."));
    return help;
}
