// The engine speaks UTF-8. Layer names come as Mac Roman Pascal strings or as UTF-16, and
// the writer stores UTF-16. The strict walk is plain C++ so callers outside the engine can
// tell UTF-8 from other bytes the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace psd {

std::string macRomanToUtf8(const uint8_t* text, size_t length);
// Unpaired surrogates become U+FFFD; a trailing NUL is dropped.
std::string utf16BigEndianToUtf8(const uint8_t* text, size_t codeUnits);
// The same with every unit kept, NULs too, so that each unit is one code point but
// for whole surrogate pairs (the text engine's runs count units).
std::string utf16BigEndianUnitsToUtf8(const uint8_t* text, size_t codeUnits);
// Anything that is not strict UTF-8 becomes U+FFFD, so every name can be stored.
std::u16string utf16FromUtf8(std::string_view utf8);

// One UTF-8 sequence read at text[at], which must lie inside text.
struct Utf8Step {
    char32_t codePoint;  // U+FFFD when not valid
    size_t length;       // the whole sequence, or 1 where its shape breaks
    bool valid;
};

// Strict: no overlong forms, no surrogates (U+D800..U+DFFF), nothing past U+10FFFF, and
// every sequence whole. A sequence of the right shape holding a refused value is
// stepped over whole; a broken one (bad lead byte, missing or stray continuation) by
// one byte, so what follows it is read again.
inline Utf8Step decodeUtf8(std::string_view text, size_t at) {
    constexpr Utf8Step kBroken{0xFFFD, 1, false};
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1, true};
    size_t length = 0;
    char32_t point = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
        lowest = 0x10000;
    } else {
        return kBroken;
    }
    if (length > text.size() - at)
        return kBroken;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return kBroken;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return {0xFFFD, length, false};
    return {point, length, true};
}

// Calls visit(char32_t) for each code point in order; false at the first thing that is
// not strict UTF-8, after visiting the code points before it.
template <class Visit>
bool forEachCodePoint(std::string_view text, Visit visit) {
    for (size_t i = 0; i < text.size();) {
        const Utf8Step step = decodeUtf8(text, i);
        if (!step.valid)
            return false;
        visit(step.codePoint);
        i += step.length;
    }
    return true;
}

bool isValidUtf8(std::string_view text);

}  // namespace psd
