#pragma once

#include <QImage>
#include <QString>

// Writes a picture as an 8-bit RGBA PNG file, losslessly and with its
// transparency, through libspng, a row at a time (nothing is copied whole).
// Any QImage format is accepted. Raises AppError naming the file: 76 path not
// found, 70 permission denied, 61 disk full, 75 any other access error, 481
// for a null picture, with the system's words for the reason.
void WritePng(const QImage& picture, const QString& path);
