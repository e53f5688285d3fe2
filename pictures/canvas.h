#pragma once

#include "pictures/picture_rows.h"

#include <QPoint>
#include <QSize>

#include <memory>

// A picture step: the picture placed on a transparent canvas of `canvas`
// size with its top left corner at `at`, cut at the canvas's edges (a place
// partly or wholly off the canvas is fine), a band of canvas rows at a time.
std::unique_ptr<PictureRows> CanvasRows(std::unique_ptr<PictureRows> picture, QPoint at,
                                        QSize canvas);
