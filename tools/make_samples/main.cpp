// make-samples DIR
// Draws the example documents that ship in data/Samples/ and writes them with
// the program's own PSD writer: a poster, an icon sheet, a character made of
// parts and a badge. Every picture is drawn here from shapes, so each byte of
// data/Samples/ can be made again:  build/bin/make-samples data/Samples
//
// Between them the documents show what a new user meets in real files: groups
// nested three deep, layers sharing a name, soft transparency, layer masks,
// names beyond ASCII, an empty group, an empty layer inside a group, 8 and 16
// bits per channel, RGB and CMYK, RLE and ZIP compression.
#include "psd/write/writer.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using psd::WriteLayer;
using Paint = std::function<void(QPainter&)>;

// How a document stores its samples.
struct Kind {
    psd::ColorMode mode = psd::ColorMode::RGB;
    int depth = 8;
};

QImage blank(QSize canvas, const Kind& kind) {
    QImage image(canvas, kind.depth == 16 ? QImage::Format_RGBA64_Premultiplied
                                          : QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage painted(QSize canvas, const Kind& kind, const Paint& paint) {
    QImage image = blank(canvas, kind);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    paint(painter);
    painter.end();
    return image;
}

// Softens a picture with three passes of a box blur of the given radius, as a
// drop shadow wants. Works on premultiplied 16-bit samples.
QImage blurred(const QImage& source, int radius) {
    QImage image = source.convertToFormat(QImage::Format_RGBA64_Premultiplied);
    const int w = image.width(), h = image.height();
    std::vector<double> line;
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, lines = horizontal ? h : w;
        line.resize(size_t(length) * 4);
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> quint16* {
                const int x = horizontal ? i : l, y = horizontal ? l : i;
                return reinterpret_cast<quint16*>(image.scanLine(y)) + x * 4;
            };
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 4; ++c)
                    line[size_t(i) * 4 + c] = at(i)[c];
            for (int i = 0; i < length; ++i) {
                double sum[4] = {0, 0, 0, 0};
                for (int j = i - radius; j <= i + radius; ++j) {
                    if (j < 0 || j >= length)
                        continue;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += line[size_t(j) * 4 + c];
                }
                for (int c = 0; c < 4; ++c)
                    at(i)[c] = quint16(std::lround(sum[c] / (2 * radius + 1)));
            }
        }
    };
    for (int n = 0; n < 3; ++n) {
        pass(true);
        pass(false);
    }
    return image.convertToFormat(source.format());
}

// The rectangle holding every pixel that is not fully transparent.
QRect usedArea(const QImage& image) {
    const QImage alpha = image.convertToFormat(QImage::Format_RGBA64);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint16*>(alpha.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x * 4 + 3] == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// RGB to ink amounts with all the grey in black; the engine's plain
// conversion, R = (255 - C)(255 - K) / 255, gives the colour back.
void toInk(const uchar* rgba, uint8_t* cmyka) {
    const int r = rgba[0], g = rgba[1], b = rgba[2];
    const int light = std::max({r, g, b});
    cmyka[3] = uint8_t(255 - light);
    for (int c = 0; c < 3; ++c) {
        const int value = light == 0 ? 0 : (rgba[c] * 255 + light / 2) / light;
        cmyka[c] = uint8_t(255 - value);
    }
    cmyka[4] = rgba[3];
}

// A pixel layer cropped to what was painted; nothing painted gives a layer
// without pixels.
WriteLayer layer(const std::string& name, const QImage& image, const Kind& kind) {
    WriteLayer out;
    out.name = name;
    const QRect area = usedArea(image);
    if (area.isEmpty())
        return out;
    out.left = area.left();
    out.top = area.top();
    out.width = area.width();
    out.height = area.height();
    const size_t count = size_t(area.width()) * area.height();
    if (kind.depth == 16) {
        const QImage straight = image.convertToFormat(QImage::Format_RGBA64);
        out.pixels16.reserve(count * 4);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* row = reinterpret_cast<const quint16*>(straight.constScanLine(y));
            out.pixels16.insert(out.pixels16.end(), row + area.left() * 4,
                                row + (area.right() + 1) * 4);
        }
        return out;
    }
    const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    const bool cmyk = kind.mode == psd::ColorMode::CMYK;
    out.pixels.reserve(count * (cmyk ? 5 : 4));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = straight.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            const uchar* p = row + x * 4;
            if (cmyk) {
                uint8_t ink[5];
                toInk(p, ink);
                out.pixels.insert(out.pixels.end(), ink, ink + 5);
            } else {
                out.pixels.insert(out.pixels.end(), p, p + 4);
            }
        }
    }
    return out;
}

WriteLayer layer(const std::string& name, QSize canvas, const Kind& kind, const Paint& paint) {
    return layer(name, painted(canvas, kind, paint), kind);
}

WriteLayer group(const std::string& name, std::vector<WriteLayer> children) {
    WriteLayer out;
    out.name = name;
    out.isGroup = true;
    out.children = std::move(children);
    return out;
}

WriteLayer emptyLayer(const std::string& name) {
    WriteLayer out;
    out.name = name;
    return out;
}

// An 8-bit layer mask over `area`: white shows the layer, black hides it.
psd::WriteMask mask(QRect area, const Paint& paint) {
    QImage grey(area.size(), QImage::Format_Grayscale8);
    grey.fill(Qt::black);
    QPainter painter(&grey);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(-area.topLeft());
    paint(painter);
    painter.end();
    psd::WriteMask out;
    out.left = area.left();
    out.top = area.top();
    out.width = area.width();
    out.height = area.height();
    out.defaultColor = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        out.values.insert(out.values.end(), row, row + grey.width());
    }
    return out;
}

// Repeatable scatter for stars: the same numbers on every machine.
struct Scatter {
    uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 24);
    }
};

// Letters of the poster's title, 5 by 7 cells each, row by row.
struct Glyph {
    char letter;
    const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
};

const Glyph* glyph(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.letter == c)
            return &g;
    return nullptr;
}

void letters(QPainter& p, const char* text, QPointF origin, double cell, const QColor& color) {
    p.setBrush(color);
    double x = origin.x();
    for (const char* c = text; *c; ++c, x += 6 * cell) {
        const Glyph* g = glyph(*c);
        if (!g)
            continue;
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column)
                if (g->rows[row][column] == '#')
                    p.drawRoundedRect(
                        QRectF(x + column * cell, origin.y() + row * cell, cell, cell), cell * 0.3,
                        cell * 0.3);
    }
}

// ---------------------------------------------------------------- the poster

std::vector<WriteLayer> poster(QSize s, const Kind& k) {
    const double w = s.width(), h = s.height();
    const QPointF moon(168, 96);

    WriteLayer sky = layer("Sky", s, k, [&](QPainter& p) {
        QLinearGradient g(0, 0, 0, 230);
        g.setColorAt(0.0, QColor(10, 22, 58));
        g.setColorAt(0.55, QColor(70, 42, 110));
        g.setColorAt(1.0, QColor(238, 136, 72));
        p.fillRect(QRectF(0, 0, w, h), g);
    });

    WriteLayer stars = layer("\xC3\x89toiles \xE2\x9C\xA6", s, k, [&](QPainter& p) {
        Scatter random{20240611u};
        for (int i = 0; i < 70; ++i) {
            const QPointF at(random.next() * w, random.next() * 170);
            const double size = 0.6 + random.next() * 1.4;
            QRadialGradient g(at, size * 2.2);
            g.setColorAt(0, QColor(255, 250, 230, 255));
            g.setColorAt(0.4, QColor(255, 250, 230, 150));
            g.setColorAt(1, QColor(255, 250, 230, 0));
            p.setBrush(g);
            p.drawEllipse(at, size * 2.2, size * 2.2);
        }
        // A few bright ones with rays.
        for (QPointF at : {QPointF(52, 44), QPointF(112, 70), QPointF(214, 36)}) {
            QPainterPath ray;
            ray.moveTo(at + QPointF(0, -8));
            ray.quadTo(at, at + QPointF(8, 0));
            ray.quadTo(at, at + QPointF(0, 8));
            ray.quadTo(at, at + QPointF(-8, 0));
            ray.quadTo(at, at + QPointF(0, -8));
            p.setBrush(QColor(255, 246, 214));
            p.drawPath(ray);
        }
    });

    WriteLayer glow = layer("Moon glow", s, k, [&](QPainter& p) {
        QRadialGradient g(moon, 80);
        g.setColorAt(0.0, QColor(255, 244, 200, 200));
        g.setColorAt(0.35, QColor(255, 230, 170, 90));
        g.setColorAt(1.0, QColor(255, 220, 160, 0));
        p.setBrush(g);
        p.drawEllipse(moon, 80, 80);
    });
    // The glow fades out towards the horizon.
    glow.hasMask = true;
    glow.mask = mask(QRect(glow.left, glow.top, glow.width, glow.height), [&](QPainter& p) {
        QLinearGradient g(0, moon.y(), 0, moon.y() + 80);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, Qt::black);
        p.fillRect(QRectF(0, 0, w, moon.y()), Qt::white);
        p.fillRect(QRectF(0, moon.y(), w, 80), g);
    });

    WriteLayer moonDisc = layer("Moon", s, k, [&](QPainter& p) {
        QRadialGradient g(moon - QPointF(6, 6), 30);
        g.setColorAt(0, QColor(255, 252, 232));
        g.setColorAt(1, QColor(236, 224, 180));
        p.setBrush(g);
        p.drawEllipse(moon, 24, 24);
        p.setBrush(QColor(214, 200, 156, 150));
        p.drawEllipse(moon + QPointF(-8, -5), 5, 5);
        p.drawEllipse(moon + QPointF(7, 6), 7, 6);
        p.drawEllipse(moon + QPointF(9, -10), 3, 3);
    });

    WriteLayer farHills = layer("Far hills", s, k, [&](QPainter& p) {
        QPainterPath path;
        path.moveTo(0, 212);
        path.cubicTo(40, 176, 70, 190, 100, 200);
        path.cubicTo(130, 170, 170, 168, 200, 196);
        path.cubicTo(215, 186, 230, 188, w, 198);
        path.lineTo(w, 232);
        path.lineTo(0, 232);
        path.closeSubpath();
        QLinearGradient g(0, 170, 0, 232);
        g.setColorAt(0, QColor(64, 58, 112));
        g.setColorAt(1, QColor(40, 40, 84));
        p.setBrush(g);
        p.drawPath(path);
    });

    WriteLayer lake = layer("Lake", s, k, [&](QPainter& p) {
        QLinearGradient g(0, 226, 0, h);
        g.setColorAt(0, QColor(92, 70, 120));
        g.setColorAt(1, QColor(14, 26, 60));
        p.fillRect(QRectF(0, 226, w, h - 226), g);
        p.setBrush(QColor(255, 255, 255, 28));
        for (int i = 0; i < 9; ++i)
            p.drawRect(QRectF(16 + (i * 53) % 190, 236 + i * 9, 30 + (i * 17) % 40, 1.2));
    });

    WriteLayer reflection = layer("Reflection", s, k, [&](QPainter& p) {
        for (int i = 0; i < 8; ++i) {
            const double y = 234 + i * 8, half = 18 - i * 1.8;
            QLinearGradient g(moon.x() - half, 0, moon.x() + half, 0);
            g.setColorAt(0, QColor(255, 236, 180, 0));
            g.setColorAt(0.5, QColor(255, 236, 180, 170 - i * 16));
            g.setColorAt(1, QColor(255, 236, 180, 0));
            p.setBrush(g);
            p.drawRoundedRect(QRectF(moon.x() - half, y, 2 * half, 3), 1.5, 1.5);
        }
    });

    WriteLayer nearHill = layer("Near hill", s, k, [&](QPainter& p) {
        QPainterPath path;
        path.moveTo(0, 214);
        path.cubicTo(60, 206, 110, 236, 150, h);
        path.lineTo(0, h);
        path.closeSubpath();
        p.setBrush(QColor(22, 36, 48));
        p.drawPath(path);
    });

    auto tree = [&](double x, double base, double height) {
        return layer("Tree", s, k, [=](QPainter& p) {
            p.setBrush(QColor(34, 26, 22));
            p.drawRect(QRectF(x - 2, base - height * 0.18, 4, height * 0.18));
            p.setBrush(QColor(12, 28, 30));
            for (int tier = 0; tier < 3; ++tier) {
                const double top = base - height + tier * height * 0.24;
                const double half = height * (0.18 + tier * 0.08);
                QPainterPath t;
                t.moveTo(x, top);
                t.lineTo(x + half, top + height * 0.42);
                t.lineTo(x - half, top + height * 0.42);
                t.closeSubpath();
                p.drawPath(t);
            }
        });
    };

    WriteLayer band = layer("Band", s, k, [&](QPainter& p) {
        p.setBrush(QColor(8, 14, 34, 170));
        p.drawRoundedRect(QRectF(22, 268, w - 44, 34), 8, 8);
    });
    WriteLayer lettering = layer("Lettering", s, k, [&](QPainter& p) {
        letters(p, "LAKE NIGHTS", QPointF(25, 274.5), 3, QColor(255, 232, 176));
    });

    WriteLayer frame = layer("Frame", s, k, [&](QPainter& p) {
        QPainterPath path;
        path.addRect(QRectF(0, 0, w, h));
        path.addRoundedRect(QRectF(8, 8, w - 16, h - 16), 10, 10);
        path.setFillRule(Qt::OddEvenFill);
        p.setBrush(QColor(246, 238, 220));
        p.drawPath(path);
    });

    return {
        frame,
        group("Title", {lettering, band}),
        group("Landscape",
              {group("Hills", {group("Trees", {tree(44, 236, 52), tree(80, 248, 38)}), nearHill}),
               reflection, lake, farHills}),
        moonDisc,
        glow,
        stars,
        sky,
    };
}

// ------------------------------------------------------------ the icon sheet

constexpr int kCell = 88, kMargin = 8;

QRectF tileRect(int column, int row) {
    return QRectF(kMargin + column * kCell + 8, kMargin + row * kCell + 8, 64, 64);
}

std::vector<WriteLayer> iconSheet(QSize s, const Kind& k) {
    WriteLayer sheet = layer("Sheet", s, k, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, s.width(), s.height()), QColor(238, 241, 246));
        p.setBrush(QColor(222, 228, 238));
        for (int x = 0; x < s.width(); x += 8)
            p.drawRect(QRectF(x, 0, 1, s.height()));
        for (int y = 0; y < s.height(); y += 8)
            p.drawRect(QRectF(0, y, s.width(), 1));
    });

    // Each icon: a soft shadow, a tile with a gradient and a white glyph.
    auto icon = [&](const std::string& name, int column, int row, QColor top, QColor bottom,
                    const std::function<void(QPainter&, QRectF)>& glyphPaint) {
        const QRectF r = tileRect(column, row);
        WriteLayer shadow = layer("Shadow",
                                  blurred(painted(s, k,
                                                  [&](QPainter& p) {
                                                      p.setBrush(QColor(20, 30, 60, 110));
                                                      p.drawRoundedRect(r.translated(0, 4), 14, 14);
                                                  }),
                                          3),
                                  k);
        WriteLayer tile = layer("Tile", s, k, [&](QPainter& p) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, top);
            g.setColorAt(1, bottom);
            p.setBrush(g);
            p.drawRoundedRect(r, 14, 14);
        });
        WriteLayer glyphLayer = layer("Glyph", s, k, [&](QPainter& p) { glyphPaint(p, r); });
        return group(name, {glyphLayer, tile, shadow});
    };

    WriteLayer heart =
        icon("C\xC5\x93ur \xE2\x99\xA5", 0, 0, QColor(255, 126, 150), QColor(214, 52, 96),
             [](QPainter& p, QRectF r) {
                 const QPointF c = r.center();
                 QPainterPath path;
                 path.moveTo(c.x(), c.y() + 18);
                 path.cubicTo(c.x() - 30, c.y() - 2, c.x() - 14, c.y() - 26, c.x(), c.y() - 10);
                 path.cubicTo(c.x() + 14, c.y() - 26, c.x() + 30, c.y() - 2, c.x(), c.y() + 18);
                 p.setBrush(Qt::white);
                 p.drawPath(path);
             });
    WriteLayer star =
        icon("Star", 1, 0, QColor(255, 214, 92), QColor(242, 146, 30), [](QPainter& p, QRectF r) {
            QPolygonF points;
            for (int i = 0; i < 10; ++i) {
                const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
                const double radius = i % 2 ? 9.5 : 22;
                points << r.center() + QPointF(std::cos(a), std::sin(a)) * radius;
            }
            p.setBrush(Qt::white);
            p.drawPolygon(points);
        });
    WriteLayer cloud =
        icon("Cloud", 2, 0, QColor(120, 200, 255), QColor(52, 122, 226), [](QPainter& p, QRectF r) {
            const QPointF c = r.center() + QPointF(0, 4);
            QPainterPath path;
            path.addEllipse(c + QPointF(-12, 0), 11, 11);
            path.addEllipse(c + QPointF(3, -7), 14, 14);
            path.addEllipse(c + QPointF(15, 2), 9, 9);
            path.addRoundedRect(QRectF(c.x() - 22, c.y(), 46, 11), 5.5, 5.5);
            path.setFillRule(Qt::WindingFill);
            p.setBrush(Qt::white);
            p.drawPath(path);
        });
    WriteLayer leaf =
        icon("Leaf", 0, 1, QColor(150, 222, 120), QColor(48, 150, 84), [](QPainter& p, QRectF r) {
            const QPointF c = r.center();
            QPainterPath path;
            path.moveTo(c + QPointF(-18, 18));
            path.quadTo(c + QPointF(-20, -20), c + QPointF(20, -20));
            path.quadTo(c + QPointF(20, 18), c + QPointF(-18, 18));
            p.setBrush(Qt::white);
            p.drawPath(path);
            p.setPen(QPen(QColor(82, 170, 96), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(-14, 14), c + QPointF(12, -12));
        });

    // A slot for the user's own icon: its drawing layer is still empty.
    WriteLayer outline = layer("Outline", s, k, [&](QPainter& p) {
        QPen pen(QColor(150, 160, 182), 2, Qt::DashLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tileRect(1, 1).adjusted(1, 1, -1, -1), 14, 14);
    });
    WriteLayer yours = group("Your icon", {emptyLayer("Draw here"), outline});

    return {heart, star, cloud, leaf, yours, group("Spare", {}), sheet};
}

// ------------------------------------------------------------- the character

std::vector<WriteLayer> character(QSize s, const Kind& k) {
    const QColor steel(96, 142, 196), steelDark(52, 88, 140), ink(30, 36, 52);

    WriteLayer backdrop = layer("Backdrop", s, k, [&](QPainter& p) {
        QRadialGradient g(QPointF(120, 140), 104);
        g.setColorAt(0, QColor(255, 244, 200));
        g.setColorAt(1, QColor(252, 214, 140));
        p.setBrush(g);
        p.drawEllipse(QPointF(120, 140), 104, 104);
    });
    WriteLayer shadow = layer("Shadow",
                              blurred(painted(s, k,
                                              [&](QPainter& p) {
                                                  p.setBrush(QColor(40, 30, 20, 120));
                                                  p.drawEllipse(QPointF(120, 270), 62, 9);
                                              }),
                                      3),
                              k);

    auto limb = [&](const std::string& name, QPointF from, QPointF to, double width) {
        return layer(name, s, k, [=](QPainter& p) {
            p.setPen(QPen(steelDark, width, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(from, to);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(236, 96, 70));
            p.drawEllipse(to, width * 0.75, width * 0.75);
        });
    };
    WriteLayer leftArm = limb("Left arm", QPointF(80, 146), QPointF(50, 196), 12);
    WriteLayer rightArm = limb("Right arm", QPointF(160, 146), QPointF(196, 102), 12);

    auto leg = [&](const std::string& name, double x) {
        return layer(name, s, k, [=](QPainter& p) {
            p.setBrush(steelDark);
            p.drawRect(QRectF(x - 9, 210, 18, 46));
            p.setBrush(ink);
            p.drawRoundedRect(QRectF(x - 16, 252, 32, 14), 7, 7);
        });
    };

    WriteLayer body = layer("Body", s, k, [&](QPainter& p) {
        QLinearGradient g(84, 0, 156, 0);
        g.setColorAt(0, steel.lighter(115));
        g.setColorAt(1, steelDark);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(82, 128, 76, 90), 14, 14);
        p.setBrush(QColor(226, 234, 244));
        p.drawRoundedRect(QRectF(100, 146, 40, 30), 6, 6);
        p.setBrush(QColor(232, 64, 84));
        QPainterPath heart;
        heart.moveTo(120, 170);
        heart.cubicTo(106, 160, 112, 148, 120, 156);
        heart.cubicTo(128, 148, 134, 160, 120, 170);
        p.drawPath(heart);
        p.setBrush(ink);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(106 + i * 14, 196), 3, 3);
    });

    WriteLayer head = layer("Head", s, k, [&](QPainter& p) {
        QLinearGradient g(0, 48, 0, 124);
        g.setColorAt(0, steel.lighter(125));
        g.setColorAt(1, steel);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(76, 48, 88, 76), 18, 18);
        p.setBrush(steelDark);
        p.drawRoundedRect(QRectF(68, 74, 10, 26), 4, 4);
        p.drawRoundedRect(QRectF(162, 74, 10, 26), 4, 4);
    });
    auto eye = [&](double x) {
        return layer("Eye", s, k, [=](QPainter& p) {
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(x, 80), 11, 11);
            p.setBrush(ink);
            p.drawEllipse(QPointF(x + 2, 82), 5, 5);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(x + 3.5, 80), 1.6, 1.6);
        });
    };
    WriteLayer mouth = layer("Mouth", s, k, [&](QPainter& p) {
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(100, 100, 40, 12), 5, 5);
        p.setBrush(QColor(250, 250, 240));
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(105 + i * 8, 102, 5, 4));
    });
    WriteLayer antenna = layer("Antenna", s, k, [&](QPainter& p) {
        p.setPen(QPen(steelDark, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(120, 48), QPointF(120, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(236, 96, 70));
        p.drawEllipse(QPointF(120, 24), 7, 7);
    });

    return {
        group("Robot", {group("Head", {antenna, eye(102), eye(138), mouth, head}),
                        group("Arms", {leftArm, rightArm}), body,
                        group("Legs", {leg("Left leg", 106), leg("Right leg", 134)})}),
        shadow,
        backdrop,
    };
}

// ------------------------------------------------------------------ the badge

std::vector<WriteLayer> badge(QSize s, const Kind& k) {
    const QPointF c(100, 92);

    WriteLayer ribbon = layer("Ribbon", s, k, [&](QPainter& p) {
        p.setBrush(QColor(200, 64, 76));
        for (int side : {-1, 1}) {
            QPainterPath tail;
            tail.moveTo(c + QPointF(side * 20, 40));
            tail.lineTo(c + QPointF(side * 46, 98));
            tail.lineTo(c + QPointF(side * 34, 90));
            tail.lineTo(c + QPointF(side * 22, 100));
            tail.lineTo(c + QPointF(side * 2, 48));
            tail.closeSubpath();
            p.drawPath(tail);
        }
    });
    WriteLayer disc = layer("Disc", s, k, [&](QPainter& p) {
        QRadialGradient g(c - QPointF(20, 24), 110);
        g.setColorAt(0, QColor(48, 170, 164));
        g.setColorAt(1, QColor(12, 70, 88));
        p.setBrush(g);
        p.drawEllipse(c, 74, 74);
    });
    WriteLayer stitches = layer("Stitches", s, k, [&](QPainter& p) {
        QPen pen(QColor(244, 232, 200), 2.5, Qt::CustomDashLine, Qt::RoundCap);
        pen.setDashPattern({2, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 64, 64);
    });
    WriteLayer emblem = layer("Emblem", s, k, [&](QPainter& p) {
        p.setBrush(QColor(255, 206, 96));
        p.drawEllipse(c + QPointF(18, -18), 12, 12);
        QPainterPath peaks;
        peaks.moveTo(c + QPointF(-42, 24));
        peaks.lineTo(c + QPointF(-14, -16));
        peaks.lineTo(c + QPointF(0, 4));
        peaks.lineTo(c + QPointF(14, -8));
        peaks.lineTo(c + QPointF(42, 24));
        peaks.closeSubpath();
        p.setBrush(QColor(244, 232, 200));
        p.drawPath(peaks);
        QPainterPath snow;
        snow.moveTo(c + QPointF(-14, -16));
        snow.lineTo(c + QPointF(-6, -4));
        snow.lineTo(c + QPointF(-12, -6));
        snow.lineTo(c + QPointF(-18, -2));
        snow.lineTo(c + QPointF(-22, -4));
        snow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(snow);
    });
    WriteLayer shine = layer("Shine", s, k, [&](QPainter& p) {
        QLinearGradient g(c + QPointF(-60, -70), c + QPointF(10, 10));
        g.setColorAt(0, QColor(255, 255, 255, 150));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(g);
        p.drawEllipse(c + QPointF(-22, -30), 62, 44);
    });
    // The shine stays on the disc.
    shine.hasMask = true;
    shine.mask = mask(QRect(shine.left, shine.top, shine.width, shine.height), [&](QPainter& p) {
        p.setBrush(Qt::white);
        p.drawEllipse(c, 72, 72);
    });

    return {shine, emblem, stitches, disc, ribbon};
}

struct Sample {
    const char* file;
    QSize canvas;
    Kind kind;
    psd::Compression compression;
    std::vector<WriteLayer> (*draw)(QSize, const Kind&);
};

const Sample kSamples[] = {
    {"Poster.psd", QSize(240, 320), {}, psd::Compression::Rle, poster},
    {"Icon Sheet.psd",
     QSize(272, 184),
     {psd::ColorMode::RGB, 16},
     psd::Compression::Zip,
     iconSheet},
    {"Character.psd", QSize(240, 290), {psd::ColorMode::CMYK, 8}, psd::Compression::Rle, character},
    {"Badge.psd", QSize(200, 200), {}, psd::Compression::Zip, badge},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-samples DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        for (const Sample& sample : kSamples) {
            psd::WriteOptions options;
            options.mode = sample.kind.mode;
            options.depth = sample.kind.depth;
            options.compression = sample.compression;
            psd::writeDocument(dir + "/" + sample.file, sample.canvas.width(),
                               sample.canvas.height(), sample.draw(sample.canvas, sample.kind),
                               options);
        }
    } catch (const psd::WriteError& error) {
        std::fprintf(stderr, "make-samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
