#pragma once

// The command line's export, planned: every document's layers and the names
// their files get, worked out from headers alone, in the order the documents
// are given, before anything is written. The run (export/batch/run.h) then writes
// exactly these files, and the dry run and the manifest show them.
//
//   BatchSettings settings{OutputFormat::Png, "/out/", 2};
//   BatchPlan plan = PlanBatch({"a.psd", "b.psd"}, settings);
//   for (const BatchLayer& layer : plan.documents[0].layers) print(layer.file);

#include "export/batch/embedded_files.h"
#include "export/batch/layer_contents.h"
#include "export/batch/layer_encoders.h"
#include "export/batch/layer_glob.h"
#include "export/batch/name_template.h"
#include "export/layer_facts.h"
#include "export/output_rules.h"
#include "psd/read/artboard.h"
#include "psd/read/layer_kind.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct BatchSettings {
    OutputFormat format = OutputFormat::Png;
    QString outputFolder;  // as given: the paths built in it get their "/"
    int jobs = 1;          // threads doing pixel work in all: documents, strips
    // Layers that are hidden, or inside a hidden group, are neither written nor listed.
    bool visibleOnly = false;
    // Every picture is document-sized and transparent, the layer's pixels at their place.
    bool canvas = false;
    // The same, a layer inside an artboard on its artboard's rectangle instead.
    bool artboardCanvas = false;
    // Only the artboards, each one picture of its rectangle over its
    // background (hidden and empty ones too), instead of the layers.
    bool artboards = false;
    // Each document also rendered from its visible layers, as DOCUMENT.EXT
    // (compositeOnly: that picture alone).
    bool composite = false;
    bool compositeOnly = false;
    // Groups this deep (1: the top-level ones) written as one rendered
    // picture each instead of their layers; 0: none.
    int mergeGroupDepth = 0;
    // Layers rendered beneath or above every other picture, not written on their own.
    std::vector<LayerGlob> underlays, overlays;
    // When given, only the layers (and merged groups) whose path one matches are written.
    std::vector<LayerGlob> only;
    // Layers (and merged groups) whose path one matches are not written.
    std::vector<LayerGlob> skip;
    // When given, only the layers of these kinds are written; those of the
    // skipped kinds never (a merged group's kind is "group" or "artboard").
    std::vector<psd::LayerKind> onlyKinds, skipKinds;
    // Text and smart-object layers' contents read for the manifest.
    bool readContents = false;
    // The files the chosen smart objects embed written beside their layers.
    bool extractSmartObjects = false;
    // Each chosen layer comp written as one composite (with artboards: its
    // artboards) instead of the layers.
    bool comps = false;
    // The comps, by name, each document is exported in, every export of it
    // once per comp; with `comps` and none given, every comp.
    std::vector<LayerGlob> inComps;
    // Every picture cut to the bounds of its pixels that are not fully transparent.
    bool trim = false;
    // A transparent border added to every picture: left and right, top and bottom.
    int padX = 0, padY = 0;
    // The files' names (--name); none: today's, NameTemplate::kDefault.
    std::optional<NameTemplate> names;
    // One picture per scale, in the order given (--scale).
    std::vector<double> scales{1.0};
    EncoderSettings encoders;
};

// A layer other than a group, as planned or as the run left it; or a group
// whose name cannot be part of a file name, at the place where the walk
// would enter it.
struct BatchLayer {
    // Interrupted: the run was stopped before the picture was whole (or reached).
    enum class Outcome {
        Planned,
        Written,
        NoPixels,
        EmptyAfterTrim,
        Failed,
        NotAttempted,
        Interrupted
    };
    // A layer's own pixels, a group rendered into one picture, an artboard
    // rendered over its rectangle, or the whole document rendered (its name
    // is the document's base name).
    enum class Kind { Layer, MergedGroup, Artboard, Composite };

    QStringList groups;  // the enclosing groups, outermost first
    QString name;
    Kind kind = Kind::Layer;
    bool group = false;  // a group that fails itself; its layers are not attempted
    int index = 0;       // its position among its siblings, as in the file names
    LayerFacts facts;
    bool shown = true;  // visible itself and in every enclosing group
    // What the layer is: a merged group's is "group" or "artboard".
    psd::LayerKind layerKind = psd::LayerKind::Pixel;
    // A text or smart-object layer's contents, when read (readContents).
    std::shared_ptr<const LayerContents> contents;
    Outcome outcome = Outcome::Planned;
    QString file;    // the file written, or planned for a layer with pixels
    QString reason;  // why it failed, or why it will: its name cannot be used
    // Its rectangle could not be read (a damaged artboard): it fails with
    // `reason` where a picture without pixels would be passed over.
    bool unreadable = false;
    // The positions (1-based) from the top of the document down to it, to
    // find it again when the document is read for its pixels.
    std::vector<int> place;
    // The name of the innermost artboard enclosing it; none outside one.
    std::optional<QString> inArtboard;
    // The artboard the picture is: an artboard's, or a merged group's that is one.
    std::optional<psd::Artboard> artboard;
    // With --artboard-canvas, the rectangle of the artboard it lies in
    // (its canvas); none outside one.
    std::optional<QRect> artboardRect;
    // What the renders in this picture leave out ("drop shadow on \"Title\"").
    QStringList unrendered;
    // Rendered pictures: the paths of the layers drawn into them, bottom
    // layers first for a layer with under- and overlays.
    QStringList holds;
    // With --trim, the rectangle of the picture kept, in its own coordinates.
    QRect trimmed;
    // Every file written for the picture, one per scale: `file` is the first.
    // An interrupted picture keeps those of its scales already written.
    struct Scaled {
        double scale = 1;
        QString file;
        QRect bounds;  // in the scaled document, padding included, once written
    };
    std::vector<Scaled> files;
};

// A layer comp a document keeps, as the manifest tells it.
struct BatchComp {
    QString name;
    uint32_t id = 0;
    QString comment;
    bool visibility = false, position = false, appearance = false;  // what it captured
    bool lastApplied = false;
};

struct BatchDocument {
    QString path;       // as given
    QString subfolder;  // below the output folder, "" or ending in "/" (--keep-tree)
    int width = 0;
    int height = 0;
    QString error;         // why it could not be opened; it then has no layers
    bool started = false;  // by the run, which may be stopped before it
    // Every layer but groups, in the walk's order (and groups that fail).
    std::vector<BatchLayer> layers;
    // What the renders of the run leave out in this document, each once.
    QStringList unrendered;
    // With --artboards: the document holds none.
    bool noArtboards = false;
    // The groups and artboards the walk entered that hold a listed layer or
    // are chosen themselves, in the walk's order: no picture of their own,
    // listed in the manifest beside the layers.
    std::vector<BatchLayer> groups;
    // The files the chosen smart objects embed, each once (extractSmartObjects).
    std::vector<EmbeddedFile> embedded;
    // The layer comp the document is shown in; none: as stored.
    std::optional<BatchComp> comp;
    // Every comp the document keeps, when asked for (comps, or the manifest).
    std::vector<BatchComp> comps;
    // What the run tells of the document that is no failure ("no layer comp
    // matches \"X\"").
    QStringList warnings;
};

struct BatchPlan {
    std::vector<BatchDocument> documents;
};

// Whether the documents are shown in layer comps (--comps, --in-comp).
inline bool InComps(const BatchSettings& settings) {
    return settings.comps || !settings.inComps.empty();
}

// Whether the run writes the planned picture, or tells of the planned group
// that fails. --only and --skip choose by path, and what they do not choose
// is not planned at all; the hidden pictures --visible-only leaves out are
// planned all the same, so that every name is the name of a full run.
bool InRun(const BatchLayer& layer, const BatchSettings& settings);

// Reads every document's headers and claims every name. No name is given
// twice, and none is the name of a document of the batch (see OutputNames).
// `subfolders`, when given, holds each document's folder below the output
// folder ("" or ending in "/").
BatchPlan PlanBatch(const QStringList& paths, const BatchSettings& settings,
                    const QStringList& subfolders = {});
