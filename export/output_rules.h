#pragma once

// The decisions every way out of a document shares, each made here once: the
// window's labelled steps, the command line's plan, its dry run and its
// manifest all call these, so the names they show are the names written.
//
//   poster.psd, group "Text", layer 2 "Title", JPG, folder "/out":
//   LayerOutputPath("/out", GroupPrefix(DocumentBaseName(path), "Text"), 2, "Title",
//                   OutputFormat::Jpg) == "/out/poster_Text_2_Title.jpg"

#include "export/output_formats.h"

#include <QString>

// The type name a group has on the automation surface; every other layer has another.
inline const QString kGroupTypeName = QStringLiteral("LayerSet");
bool IsGroupTypeName(const QString& typeName);

// Whether a layer or group name may stand in a file name as it is: it holds
// neither "/" nor NUL. ("." and ".." are fine: a name always stands after the
// document's base name and an index.) No character is ever replaced.
bool IsUsableName(const QString& name);
// Why an unusable name cannot be used, naming it.
QString UnusableNameReason(const QString& name);
// The name itself, or AppError 75 with that reason when it is not usable.
const QString& CheckedNamePart(const QString& name);

// The document's base name: its file name without the last extension; a
// file name without any "." gives the empty base name.
QString DocumentBaseName(const QString& path);

// The name prefix of the layers inside a group: the enclosing prefix (the
// document's base name at top level), "_", the group's name.
QString GroupPrefix(const QString& prefix, const QString& groupName);

// The folder text as the paths of a run begin with it: with a final "/".
QString OutputFolderPrefix(const QString& folderText);

// The file a layer is written to before its name is claimed: folder, name
// prefix, "_", its 1-based position among its siblings, "_", its name, the
// format's extension. The names must be usable.
QString LayerOutputPath(const QString& folderText, const QString& prefix, int index,
                        const QString& layerName, OutputFormat format);

// A layer is shown when it is visible itself and in every enclosing group.
inline bool IsShown(bool ownFlag, bool enclosingGroupsShown) {
    return ownFlag && enclosingGroupsShown;
}
