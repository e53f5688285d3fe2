// Procedural layer content for the benchmark documents: gradients, value noise
// and soft shapes with film grain, so the pixels compress like real artwork
// rather than like flat colour. Everything is a pure function of the seed and
// the position, so any row can be painted again, in any order, identically.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// One soft-edged ellipse of a Shapes layer, in layer coordinates.
struct Blob {
    float cx = 0, cy = 0, rx = 1, ry = 1;
    Rgb inner, outer;
};

struct Art {
    enum class Kind {
        Gradient,  // opaque two-colour gradient with mottling
        Terrain,   // fractal noise through a two-colour ramp; optional ragged top edge
        Clouds,    // noise thresholded into soft, partly transparent clumps
        Shapes,    // soft ellipses on a transparent ground
        Glow,      // radial falloff of alpha around the centre
        // Game and interface assets: mostly transparent, flat colour, crisp edges.
        Sprite,  // one flat, lightly textured shape (ring, star, crescent, frame) with 1 px edges
        Panel,   // a rounded frame with a vertical gradient, empty inside
        Shadow,  // a dark ellipse blurred by 8 to 16 px
        // A fill layer's pixels: one exact colour over the bounds, within a
        // rectangle or, with `corner`, a rounded rectangle, 1 px antialiased edges.
        Fill,
    };
    Kind kind = Kind::Gradient;
    uint32_t seed = 1;
    int width = 0, height = 0;
    Rgb from, to;
    bool raggedTop = false;   // Terrain: fades out above a noisy skyline
    std::vector<Blob> blobs;  // Shapes
    float corner = 0;         // Fill: the corners' radius in pixels
};

// A layer of `kind` whose blobs (for Shapes) are placed from `seed`.
Art makeArt(Art::Kind kind, uint32_t seed, int width, int height, Rgb from, Rgb to,
            bool raggedTop = false);

// Paints row y as 8-bit straight RGBA: width * 4 bytes.
void paintRow(const Art& art, int y, uint8_t* rgba);

}  // namespace bench
