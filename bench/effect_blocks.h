// The tagged blocks of the effects document's layers, as the editor stores
// them: a fill layer's colour ('SoCo') and outline ('vmsk'), and every
// layer's effects ('lfx2').
#pragma once

#include "bench/art.h"
#include "bench/tagged_blocks.h"

namespace bench {

// A solid colour fill.
TaggedBlock solidColourBlock(Rgb colour);

// A closed outline round a rectangle on the canvas, its corners rounded by
// `corner` pixels (0: square), as fractions of the canvas.
TaggedBlock roundedRectangleMask(double left, double top, double width, double height,
                                 double corner, int canvasWidth, int canvasHeight);

// A contour of the effects' dialogs, by the curve it follows.
enum class Contour { Linear, Cone, HalfRound, InvertedCone, Gaussian };

struct Effects {
    Rgb shadow, glow, stroke, satin;
    Contour shadowContour = Contour::Cone;
    bool withSatin = false;
};

// A drop shadow (distance 10, size 20, spread 10, the contour given), an
// outer glow (size 15), an inner bevel (size 10, soften 2, an inverted cone
// for gloss), a 4 px outside stroke and, when asked, satin.
TaggedBlock effectsBlock(const Effects& effects);

}  // namespace bench
