#include "bench/effect_blocks.h"

#include "bench/descriptor.h"

#include <cmath>
#include <utility>
#include <vector>

namespace bench {
namespace {

Descriptor colour(Rgb c) {
    Descriptor d("RGBC");
    d.number("Rd  ", std::round(c.r))
        .number("Grn ", std::round(c.g))
        .number("Bl  ", std::round(c.b));
    return d;
}

// The curve's points, x and y in 0..255; `corners` are not smoothed through.
Descriptor contour(const char* name, const std::vector<std::pair<int, int>>& points,
                   const std::vector<int>& corners = {}) {
    std::vector<Descriptor> stored;
    for (size_t i = 0; i < points.size(); ++i) {
        Descriptor point("CrPt");
        point.number("Hrzn", points[i].first).number("Vrtc", points[i].second);
        for (int corner : corners)
            if (size_t(corner) == i)
                point.boolean("Cnty", false);
        stored.push_back(point);
    }
    Descriptor d("ShpC");
    d.text("Nm  ", name).objects("Crv ", stored);
    return d;
}

// A curve sampled from f over 0..1 at the given x.
template <typename F>
std::vector<std::pair<int, int>> sampled(std::initializer_list<int> xs, F f) {
    std::vector<std::pair<int, int>> points;
    for (int x : xs)
        points.push_back({x, int(std::lround(255.0 * f(x / 255.0)))});
    return points;
}

Descriptor contour(Contour kind) {
    switch (kind) {
    case Contour::Linear:
        return contour("Linear", {{0, 0}, {255, 255}});
    case Contour::Cone:
        return contour("Cone", {{0, 0}, {128, 255}, {255, 0}}, {1});
    case Contour::InvertedCone:
        return contour("Cone - Inverted", {{0, 255}, {128, 0}, {255, 255}}, {1});
    case Contour::HalfRound:
        return contour("Half Round", sampled({0, 16, 48, 96, 160, 255}, [](double t) {
                           return std::sqrt(1.0 - (1.0 - t) * (1.0 - t));
                       }));
    case Contour::Gaussian:
        return contour("Gaussian", sampled({0, 64, 128, 192, 255},
                                           [](double t) { return t * t * (3.0 - 2.0 * t); }));
    }
    return contour(Contour::Linear);
}

// What every effect starts with: on, and shown in the dialog.
Descriptor effect(const char* classId) {
    Descriptor d(classId);
    d.boolean("enab", true).boolean("present", true).boolean("showInDialog", true);
    return d;
}

Descriptor dropShadow(Rgb c, Contour shape) {
    Descriptor d = effect("DrSh");
    d.enumerated("Md  ", "BlnM", "Mltp").object("Clr ", colour(c)).unitNumber("Opct", "#Prc", 75);
    d.boolean("uglg", true).unitNumber("lagl", "#Ang", 120).unitNumber("Dstn", "#Pxl", 10);
    d.unitNumber("Ckmt", "#Pxl", 10).unitNumber("blur", "#Pxl", 20).unitNumber("Nose", "#Prc", 0);
    d.boolean("AntA", false).object("TrnS", contour(shape)).boolean("layerConceals", true);
    return d;
}

Descriptor outerGlow(Rgb c) {
    Descriptor d = effect("OrGl");
    d.enumerated("Md  ", "BlnM", "Scrn").object("Clr ", colour(c)).unitNumber("Opct", "#Prc", 75);
    d.enumerated("GlwT", "BETE", "SfBL").unitNumber("Ckmt", "#Pxl", 0);
    d.unitNumber("blur", "#Pxl", 15).unitNumber("Nose", "#Prc", 0).unitNumber("ShdN", "#Prc", 0);
    d.boolean("AntA", false).object("TrnS", contour(Contour::Linear));
    d.unitNumber("Inpr", "#Prc", 50);
    return d;
}

Descriptor innerBevel() {
    Descriptor d = effect("ebbl");
    d.enumerated("hglM", "BlnM", "Scrn").object("hglC", colour({255, 255, 255}));
    d.unitNumber("hglO", "#Prc", 75);
    d.enumerated("sdwM", "BlnM", "Mltp").object("sdwC", colour({0, 0, 0}));
    d.unitNumber("sdwO", "#Prc", 75);
    d.enumerated("bvlT", "bvlT", "SfBL").enumerated("bvlS", "BESl", "InrB");
    d.boolean("uglg", true).unitNumber("lagl", "#Ang", 120).unitNumber("Lald", "#Ang", 30);
    d.unitNumber("srgR", "#Prc", 100).unitNumber("blur", "#Pxl", 10);
    d.enumerated("bvlD", "BESs", "In  ").object("TrnS", contour(Contour::InvertedCone));
    d.boolean("antialiasGloss", false).unitNumber("Sftn", "#Pxl", 2);
    d.boolean("useShape", false).boolean("useTexture", false);
    return d;
}

Descriptor satin(Rgb c) {
    Descriptor d = effect("ChFX");
    d.enumerated("Md  ", "BlnM", "Mltp").object("Clr ", colour(c)).boolean("AntA", true);
    d.boolean("Invr", true).unitNumber("Opct", "#Prc", 50).unitNumber("lagl", "#Ang", 19);
    d.unitNumber("Dstn", "#Pxl", 11).unitNumber("blur", "#Pxl", 14);
    d.object("MpgS", contour(Contour::Gaussian));
    return d;
}

Descriptor outsideStroke(Rgb c) {
    Descriptor d = effect("FrFX");
    d.enumerated("Styl", "FStl", "OutF").enumerated("PntT", "FrFl", "SClr");
    d.enumerated("Md  ", "BlnM", "Nrml").unitNumber("Opct", "#Prc", 100);
    d.unitNumber("Sz  ", "#Pxl", 4).object("Clr ", colour(c)).boolean("overprint", false);
    return d;
}

// Fixed 8.24, a fraction of the side.
void putFraction(std::vector<uint8_t>& out, double v, int side) {
    Descriptor::put32(out, uint32_t(int32_t(std::lround(v / side * 16777216.0))));
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

struct Point {
    double x, y;
};

struct Knot {
    Point preceding, anchor, leaving;
};

}  // namespace

TaggedBlock solidColourBlock(Rgb c) {
    Descriptor d("null");
    d.object("Clr ", colour(c));
    return {"SoCo", d.block()};
}

TaggedBlock roundedRectangleMask(double left, double top, double width, double height,
                                 double corner, int canvasWidth, int canvasHeight) {
    const double right = left + width, bottom = top + height;
    // How far a quarter circle's handles reach along its tangents.
    const double k = corner * 0.5523;
    std::vector<Knot> knots;
    if (corner <= 0) {
        for (Point p : {Point{left, top}, {right, top}, {right, bottom}, {left, bottom}})
            knots.push_back({p, p, p});
    } else {
        const double r = corner;
        knots = {
            {{left + r - k, top}, {left + r, top}, {left + r, top}},
            {{right - r, top}, {right - r, top}, {right - r + k, top}},
            {{right, top + r - k}, {right, top + r}, {right, top + r}},
            {{right, bottom - r}, {right, bottom - r}, {right, bottom - r + k}},
            {{right - r + k, bottom}, {right - r, bottom}, {right - r, bottom}},
            {{left + r, bottom}, {left + r, bottom}, {left + r - k, bottom}},
            {{left, bottom - r + k}, {left, bottom - r}, {left, bottom - r}},
            {{left, top + r}, {left, top + r}, {left, top + r - k}},
        };
    }
    std::vector<uint8_t> out;
    Descriptor::put32(out, 3);  // version
    Descriptor::put32(out, 0);  // shown, linked, not inverted
    put16(out, 6);              // the path's fill rule
    out.resize(out.size() + 24, 0);
    put16(out, 8);  // the path starts empty
    out.resize(out.size() + 24, 0);
    put16(out, 0);  // a closed subpath
    put16(out, uint16_t(knots.size()));
    put16(out, 1);  // combined with what lies below it
    put16(out, 1);
    out.resize(out.size() + 18, 0);
    for (const Knot& knot : knots) {
        // Rounded corners run smoothly through their knots; square ones turn there.
        put16(out, corner > 0 ? 1 : 2);
        for (Point p : {knot.preceding, knot.anchor, knot.leaving}) {
            putFraction(out, p.y, canvasHeight);
            putFraction(out, p.x, canvasWidth);
        }
    }
    return {"vmsk", out};
}

TaggedBlock effectsBlock(const Effects& e) {
    Descriptor d("null");
    d.unitNumber("Scl ", "#Prc", 100).boolean("masterFXSwitch", true);
    d.object("DrSh", dropShadow(e.shadow, e.shadowContour));
    d.object("OrGl", outerGlow(e.glow));
    d.object("ebbl", innerBevel());
    if (e.withSatin)
        d.object("ChFX", satin(e.satin));
    d.object("FrFX", outsideStroke(e.stroke));
    return {"lfx2", d.block(0)};
}

}  // namespace bench
