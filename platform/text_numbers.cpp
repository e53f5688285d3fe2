/*
 * Converts setting texts to numbers, with the 16-bit conversion built on the double one, so both
 * reject the same texts.
 */
#include "platform/text_numbers.h"

#include "platform/app_error.h"

#include <cmath>
#include <limits>

double TextToDouble(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "nan", "inf" and "infinity" convert, but they are words, not numbers.
    if (!ok || !std::isfinite(value))
        throw AppError(13, QStringLiteral("Type mismatch: \"%1\" is not a number").arg(text));
    return value;
}

std::int16_t TextToInt16(const QString& text) {
    const double rounded = std::nearbyint(TextToDouble(text));
    // The range is tested after rounding: 32767.4 becomes 32767 and fits, while 32767.5 becomes
    // 32768 and overflows.
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max())
        throw AppError(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    return static_cast<std::int16_t>(rounded);
}
