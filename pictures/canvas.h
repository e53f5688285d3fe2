#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

// A picture step: the picture placed on a transparent canvas of `canvas`
// size with its top left corner at `at`, cut at the canvas's edges (a place
// partly or wholly off the canvas is fine). The result is RGBA8888. Raises
// PictureError (OutOfMemory) when the canvas does not fit in memory.
QImage PlaceOnCanvas(const QImage& picture, QPoint at, QSize canvas);
