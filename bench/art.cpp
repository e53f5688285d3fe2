/*
 * Paints procedural RGBA pictures one row at a time. makeArt records the parameters and, for the
 * Shapes kind, places the blobs; paintRow then hands each row to the painter for the art's kind.
 * No painter keeps state between pixels or rows, so rows can be painted in any order and the same
 * art gives the same picture. Variation comes from hashing coordinates with the seed, and sprites,
 * panels and fills get their soft edges from signed distances. Colours are stored unmultiplied by
 * alpha.
 */
#include "bench/art.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

// Every step can be undone, so different inputs never collide. Zero stays zero, which is why hash3
// adds a constant to its innermost value.
uint32_t mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
    // Nesting the calls makes the order of the arguments count, so the cells (1, 2) and (2, 1) are
    // hashed differently.
    return mix(a * 0x9e3779b1u ^ mix(b * 0x85ebca77u ^ mix(c + 0x165667b1u)));
}

// 0..1 from the top bits of a hash.
float unit(uint32_t h) { return float(h >> 8) * (1.0f / 16777216.0f); }

// The slope is 0 at both ends, so neighbouring noise cells meet without a visible crease.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise in 0..1 with lattice cells of `cell` pixels.
float valueNoise(float x, float y, float cell, uint32_t seed) {
    // The whole part picks the lattice cell and the fraction the place inside it: x = 450 with
    // cell 300 gives 1.5, halfway between lattice columns 1 and 2.
    const float fx = x / cell, fy = y / cell;
    const float ix = std::floor(fx), iy = std::floor(fy);
    const float tx = smooth(fx - ix), ty = smooth(fy - iy);
    const auto at = [&](float dx, float dy) {
        // Going through int32_t keeps a negative cell defined; converting a negative float
        // straight to unsigned is not.
        return unit(hash3(uint32_t(int32_t(ix + dx)), uint32_t(int32_t(iy + dy)), seed));
    };
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
    const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

// Three octaves, large features first.
float fractalNoise(float x, float y, uint32_t seed) {
    // The weights add up to 1, so the sum stays in 0..1. Each octave has its own seed, which keeps
    // their lattices unrelated.
    return 0.57f * valueNoise(x, y, 420.0f, seed) + 0.29f * valueNoise(x, y, 97.0f, seed + 1) +
           0.14f * valueNoise(x, y, 19.0f, seed + 2);
}

// Film grain: a small per-pixel offset, -1..1.
float grain(int x, int y, uint32_t seed) {
    return unit(hash3(uint32_t(x), uint32_t(y), seed ^ 0xa5a5a5a5u)) * 2.0f - 1.0f;
}

Rgb lerp(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Adding 0.5 makes the truncating cast round to nearest. The clamp must come before the cast, as
// converting an out-of-range float is undefined.
uint8_t clampByte(float v) { return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

void store(uint8_t* px, Rgb c, float alpha, float noise) {
    // The same offset goes to all three channels, so grain changes brightness rather than tint.
    // Alpha gets none.
    px[0] = clampByte(c.r + noise);
    px[1] = clampByte(c.g + noise);
    px[2] = clampByte(c.b + noise);
    px[3] = clampByte(alpha * 255.0f);
}

void gradientRow(const Art& art, int y, uint8_t* out) {
    // max keeps a picture one pixel high from dividing by zero.
    const float v = float(y) / float(std::max(1, art.height - 1));
    for (int x = 0; x < art.width; ++x) {
        const float u = float(x) / float(std::max(1, art.width - 1));
        // Runs from -0.5 to 0.5, so at weight 0.25 it shifts the blend by at most 0.125 either
        // way.
        const float mottle = valueNoise(float(x), float(y), 300.0f, art.seed) - 0.5f;
        const Rgb c =
            lerp(art.from, art.to, std::clamp(0.8f * v + 0.2f * u + 0.25f * mottle, 0.0f, 1.0f));
        store(out + x * 4, c, 1.0f, 5.0f * grain(x, y, art.seed));
    }
}

void terrainRow(const Art& art, int y, uint8_t* out) {
    for (int x = 0; x < art.width; ++x) {
        const float n = fractalNoise(float(x), float(y), art.seed);
        float alpha = 1.0f;
        if (art.raggedTop) {
            // The noise is sampled at y = 0 whatever the row, so all rows agree on the skyline of
            // a column. At height 1000 it lies between 150 and 450, and the terrain fades in over
            // the 24 pixels below it.
            const float skyline =
                art.height * (0.15f + 0.3f * valueNoise(float(x), 0.0f, 260.0f, art.seed + 7));
            alpha = std::clamp((float(y) - skyline) / 24.0f, 0.0f, 1.0f);
        }
        // Stretches the middle of the noise range: 0.5 stays 0.5, while values below about 0.14 or
        // above 0.86 reach the pure end colours.
        const Rgb c = lerp(art.from, art.to, std::clamp(1.4f * n - 0.2f, 0.0f, 1.0f));
        store(out + x * 4, c, alpha, 7.0f * grain(x, y, art.seed));
    }
}

void cloudsRow(const Art& art, int y, uint8_t* out) {
    for (int x = 0; x < art.width; ++x) {
        const float n = fractalNoise(float(x), float(y), art.seed);
        // Clear up to n = 0.48 and opaque from 0.73.
        const float alpha = std::clamp((n - 0.48f) * 4.0f, 0.0f, 1.0f);
        const Rgb c = lerp(art.from, art.to, std::clamp((n - 0.4f) * 2.0f, 0.0f, 1.0f));
        // Fully transparent pixels keep a colour of their own, as painted layers do.
        store(out + x * 4, c, alpha, 3.0f * grain(x, y, art.seed));
    }
}

void shapesRow(const Art& art, int y, uint8_t* out) {
    for (int x = 0; x < art.width; ++x) {
        Rgb c{0, 0, 0};
        float alpha = 0.0f;
        // Later blobs cover earlier ones.
        for (const Blob& b : art.blobs) {
            const float dx = (float(x) - b.cx) / b.rx, dy = (float(y) - b.cy) / b.ry;
            const float d = std::sqrt(dx * dx + dy * dy);
            // (1 - d) * rx is roughly the depth inside the edge in pixels, so the edge ramps over
            // about 3 pixels: rx = 30 and d = 0.95 give 0.5.
            const float coverage = std::clamp((1.0f - d) * b.rx / 3.0f, 0.0f, 1.0f);
            // Skipping here also keeps the division by a below away from zero.
            if (coverage <= 0.0f)
                continue;
            const Rgb fill = lerp(b.inner, b.outer, std::min(d, 1.0f));
            // Source-over blending with unmultiplied colour. The first blob has alpha 0 beneath
            // it, so its weight is coverage / coverage = 1 and the initial black does not show.
            // Coverage 0.5 over alpha 0.5 gives a = 0.75 and weight 2/3.
            const float a = coverage + alpha * (1.0f - coverage);
            c = lerp(c, fill, coverage / a);
            alpha = a;
        }
        store(out + x * 4, c, alpha, alpha > 0.0f ? 6.0f * grain(x, y, art.seed) : 0.0f);
    }
}

void glowRow(const Art& art, int y, uint8_t* out) {
    const float cx = art.width * 0.5f, cy = art.height * 0.5f;
    for (int x = 0; x < art.width; ++x) {
        const float dx = (float(x) - cx) / cx, dy = (float(y) - cy) / cy;
        const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
        // Falls off with the square, from 1 in the centre through 0.25 at half way to 0 on the
        // ellipse that touches the bounds.
        const float alpha = (1.0f - d) * (1.0f - d);
        store(out + x * 4, lerp(art.from, art.to, d), alpha, 2.0f * grain(x, y, art.seed));
    }
}

// Light texture on flat fills: -8..8 levels.
float texture(int x, int y, uint32_t seed) { return 8.0f * grain(x, y, seed ^ 0x3c3c3c3cu); }

// Under transparent pixels lies white, as editors leave it.
void storeClear(uint8_t* px) { px[0] = px[1] = px[2] = 255, px[3] = 0; }

// Coverage of a 1 px antialiased edge from a signed distance in pixels (negative inside).
float edgeCoverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// The signed distance to the sprite's shape, chosen by its seed, at (px, py)
// from the centre, for a shape of radius r.
float spriteDistance(uint32_t seed, float px, float py, float r) {
    const float len = std::sqrt(px * px + py * py);
    switch (seed % 4) {
    case 0:  // a thin ring
        // A band around radius 0.8 r: for r = 100 it covers 72 to 88.
        return std::abs(len - 0.8f * r) - 0.08f * r;
    case 1: {  // a five-pointed star
        const float angle = std::atan2(py, px);
        // The cosine's magnitude peaks every 72 degrees, which makes five points; the fourth power
        // narrows them. The reach runs from 0.3 r to r, and the distance is taken along the ray,
        // not at right angles to the edge.
        const float reach = r * (0.3f + 0.7f * std::pow(std::abs(std::cos(2.5f * angle)), 4.0f));
        return len - reach;
    }
    case 2: {  // a crescent
        const float ox = px - 0.3f * r, oy = py - 0.1f * r;
        // The maximum cuts a smaller, shifted disc out of a larger one: a point is inside only if
        // it is in the large disc and outside the small one.
        return std::max(len - 0.9f * r, 0.8f * r - std::sqrt(ox * ox + oy * oy));
    }
    default:  // a diamond frame
        // |px| + |py| grows by the square root of 2 per pixel across the edge, so 0.7071 turns it
        // back into pixels.
        return std::abs((std::abs(px) + std::abs(py)) - 0.8f * r) * 0.7071f - 0.06f * r;
    }
}

void spriteRow(const Art& art, int y, uint8_t* out) {
    const float cx = art.width * 0.5f, cy = art.height * 0.5f;
    // The 2 pixel margin leaves room for the soft edge.
    const float r = std::min(cx, cy) - 2.0f;
    // The shorter side keeps scale 1: a 200 by 100 sprite has sx = 2 and sy = 1, and is shaped as
    // if it were square.
    const float sx = cx / std::min(cx, cy), sy = cy / std::min(cx, cy);  // stretched to the bounds
    for (int x = 0; x < art.width; ++x) {
        const float px = (float(x) + 0.5f - cx) / sx, py = (float(y) + 0.5f - cy) / sy;
        const float coverage = edgeCoverage(spriteDistance(art.seed, px, py, r));
        if (coverage <= 0.0f) {
            storeClear(out + x * 4);
            continue;
        }
        // Two tones, split across the shape, flat but for the texture.
        const Rgb fill = py > 0.35f * r ? art.to : art.from;
        store(out + x * 4, fill, coverage, texture(x, y, art.seed));
    }
}

void panelRow(const Art& art, int y, uint8_t* out) {
    const float hx = art.width * 0.5f - 2.0f, hy = art.height * 0.5f - 2.0f;
    const float corner = std::min(16.0f, std::min(hx, hy) * 0.5f);
    // A 200 by 100 panel gets a 7 pixel frame.
    const float thickness = 0.05f * std::min(art.width, art.height) + 2.0f;
    const Rgb fill = lerp(art.from, art.to, float(y) / float(std::max(1, art.height - 1)));
    for (int x = 0; x < art.width; ++x) {
        // abs folds the four quadrants into one; what remains is the offset from the centre of the
        // corner's arc, negative on the straight stretches.
        const float px = std::abs(float(x) + 0.5f - art.width * 0.5f) - (hx - corner);
        const float py = std::abs(float(y) + 0.5f - art.height * 0.5f) - (hy - corner);
        const float outside = std::sqrt(std::max(px, 0.0f) * std::max(px, 0.0f) +
                                        std::max(py, 0.0f) * std::max(py, 0.0f));
        const float box = outside + std::min(std::max(px, py), 0.0f) - corner;
        // Turns the filled box into a frame growing inwards from its outline. With thickness 7,
        // both box = 0 and box = -7 give distance 0, and the middle stays clear.
        const float coverage = edgeCoverage(std::abs(box + thickness * 0.5f) - thickness * 0.5f);
        if (coverage <= 0.0f) {
            storeClear(out + x * 4);
            continue;
        }
        store(out + x * 4, fill, coverage, texture(x, y, art.seed));
    }
}

void shadowRow(const Art& art, int y, uint8_t* out) {
    const float blur = 8.0f + float(art.seed % 9);  // 8 to 16 px
    // The ellipse and its blur leave most of the bounds clear, as a cast shadow does.
    const float rx = std::max(1.0f, art.width * 0.3f - blur * 0.5f);
    // Small art would give a radius of zero or less: height 20 with blur 16 makes 6 - 8 = -2,
    // which is raised to 1 before it divides.
    const float ry = std::max(1.0f, art.height * 0.3f - blur * 0.5f);
    for (int x = 0; x < art.width; ++x) {
        const float dx = (float(x) + 0.5f - art.width * 0.5f) / rx;
        const float dy = (float(y) + 0.5f - art.height * 0.5f) / ry;
        // Distance to the ellipse's edge in pixels, roughly: negative inside.
        const float d = (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(rx, ry);
        // t is 0 at blur pixels inside the edge and 1 at blur pixels outside, so alpha runs from
        // 0.6 through 0.3 on the edge to 0.
        const float t = std::clamp((d + blur) / (2.0f * blur), 0.0f, 1.0f);
        const float alpha = 0.6f * (1.0f - smooth(t));
        // Such an alpha would round to 0 in store; the pixel gets the white of clear pixels
        // instead.
        if (alpha * 255.0f < 0.5f) {
            storeClear(out + x * 4);
            continue;
        }
        store(out + x * 4, art.from, alpha, 0.0f);
    }
}

void fillRow(const Art& art, int y, uint8_t* out) {
    const float hx = art.width * 0.5f, hy = art.height * 0.5f;
    // A corner larger than half the shorter side is cut down to it, which gives rounded ends.
    const float r = std::min({art.corner, hx, hy});
    for (int x = 0; x < art.width; ++x) {
        const float px = std::abs(float(x) + 0.5f - hx) - (hx - r);
        const float py = std::abs(float(y) + 0.5f - hy) - (hy - r);
        const float outside = std::sqrt(std::max(px, 0.0f) * std::max(px, 0.0f) +
                                        std::max(py, 0.0f) * std::max(py, 0.0f));
        // With r = 0 an outermost pixel centre lies 0.5 inside the edge, so its coverage is 1 and
        // a square-cornered fill has no soft border.
        const float coverage = edgeCoverage(outside + std::min(std::max(px, py), 0.0f) - r);
        if (coverage <= 0.0f) {
            storeClear(out + x * 4);
            continue;
        }
        store(out + x * 4, art.from, coverage, 0.0f);
    }
}

}  // namespace

Art makeArt(Art::Kind kind, uint32_t seed, int width, int height, Rgb from, Rgb to,
            bool raggedTop) {
    // The blob list starts empty and the corner radius at 0.
    Art art{kind, seed, width, height, from, to, raggedTop, {}, 0.0f};
    if (kind != Art::Kind::Shapes)
        return art;
    // Five to ten blobs.
    const int count = 5 + int(hash3(seed, 0, 99) % 6);
    for (int i = 0; i < count; ++i) {
        // Each property has its own index k instead of a place in a random sequence, so the order
        // of the calls does not matter but a changed index alters the picture.
        const auto r = [&](int k) { return unit(hash3(seed, uint32_t(i), uint32_t(k))); };
        const float radius = std::min(width, height) * (0.08f + 0.25f * r(1));
        Blob b;
        b.cx = width * (0.1f + 0.8f * r(2));
        b.cy = height * (0.1f + 0.8f * r(3));
        b.rx = radius * (0.6f + 0.8f * r(4));
        b.ry = radius * (0.6f + 0.8f * r(5));
        b.inner = lerp(from, to, r(6));
        // Halving the draw keeps the rim colour in the half of the blend nearer to `from`.
        b.outer = lerp(from, to, r(7) * 0.5f);
        art.blobs.push_back(b);
    }
    return art;
}

// rgba must have room for width * 4 bytes; the whole row is written, clear pixels included.
void paintRow(const Art& art, int y, uint8_t* rgba) {
    switch (art.kind) {
    case Art::Kind::Gradient:
        return gradientRow(art, y, rgba);
    case Art::Kind::Terrain:
        return terrainRow(art, y, rgba);
    case Art::Kind::Clouds:
        return cloudsRow(art, y, rgba);
    case Art::Kind::Shapes:
        return shapesRow(art, y, rgba);
    case Art::Kind::Glow:
        return glowRow(art, y, rgba);
    case Art::Kind::Sprite:
        return spriteRow(art, y, rgba);
    case Art::Kind::Panel:
        return panelRow(art, y, rgba);
    case Art::Kind::Shadow:
        return shadowRow(art, y, rgba);
    case Art::Kind::Fill:
        return fillRow(art, y, rgba);
    }
}

}  // namespace bench
