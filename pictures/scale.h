#pragma once

#include "pictures/picture_rows.h"

#include <QPoint>
#include <QRect>

#include <memory>

// A picture step: the picture resampled by `scale` (> 0) to exactly
// ceil(w*s) x ceil(h*s) pixels, a band at a time, through a Lanczos-3 filter
// (stretched by 1/s when it shrinks) on premultiplied colours, so that no
// dark or coloured fringe grows around transparent edges. Pixels outside the
// picture count as transparent.
//
// The picture's top left corner sits at `topLeft` of a document; the scaled
// picture sits at (floor(left*s), floor(top*s)) of the scaled document, and
// the sampling grid follows the document's, not the picture's: pixel X of the
// scaled picture covers document x in [(floor(left*s)+X)/s, (floor(left*s)+X+1)/s).
// So layers scaled one by one line up as the document scaled whole would.
//
// Holds only the rows the vertical filter needs, never the whole picture.
// Scale 1 gives back the picture itself. Raises PictureError
// (InvalidPicture) for a scale that is not a positive number, and (as
// ScaledRect does) for a scaled size or place that does not fit in an int.
std::unique_ptr<PictureRows> ScaledRows(std::unique_ptr<PictureRows> picture, QPoint topLeft,
                                        double scale);

// Where the scaled picture sits in the scaled document, and its size.
QRect ScaledRect(QRect picture, double scale);
