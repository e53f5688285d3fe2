#pragma once

#include <QImage>

#include <cstring>

// A picture as straight RGBA with what no reader shows made black: the
// colour of every fully transparent pixel. Files that may drop that colour
// are compared in this form.
inline QImage VisiblePixels(const QImage& picture) {
    QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y) {
        uchar* row = rgba.scanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (row[x * 4 + 3] == 0)
                std::memset(row + x * 4, 0, 4);
    }
    return rgba;
}
