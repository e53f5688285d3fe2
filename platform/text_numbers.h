#pragma once

#include <QString>

#include <cstdint>

// Text-to-number conversions of stored settings. Text that is not a number
// throws AppError 13 (type mismatch); a value out of range throws 6 (overflow).
// Halves round to even, as the settings were always read.
std::int16_t TextToInt16(const QString& text);
double TextToDouble(const QString& text);
