#pragma once

// The manifest's fields for what a layer holds beyond its pixels:
//   "text": "Hello\nWorld", "textTransform": [xx, xy, yx, yy, tx, ty],
//   "textBox": [left, top, right, bottom] (paragraph text only),
//   "textStyles": [{"start", "length", "font", "size", "sizePx", "color": [r, g, b, a],
//                   "tracking", "leading" | "autoLeading", "fauxBold", "fauxItalic",
//                   "underline", "strikethrough"}],
//   "textParagraphs": [{"start", "length", "alignment"}],
//   "smartObject": {"uniqueId", "fileName", "fileType", "size", "embedded",
//                   "linkedPath" (a linked file), "file" (the copy taken out)},
//   "contentErrors": ["text: ...", ...].
// Ranges count code points of "text"; colours are 0..1.

#include "export/batch/layer_contents.h"

#include <QJsonObject>

// `extracted`: the copy of the layer's embedded file written by the run, as
// the manifest names files; "" when none.
void AddContents(QJsonObject& entry, const LayerContents& contents, const QString& extracted);
