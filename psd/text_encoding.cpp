/*
 * Converts text between Mac Roman, UTF-16 and UTF-8. The two readers that produce UTF-8 work out
 * code points and pass them to appendUtf8, while the way to UTF-16 and the validity test walk
 * their input with decodeUtf8 from the header. Input that cannot be converted becomes U+FFFD
 * instead of stopping the conversion.
 */
#include "psd/text_encoding.h"

namespace psd {
namespace {

// Indexed by the byte minus 0x80, so the entries must stay in byte order and number 128.
const uint16_t kMacRomanHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Encodes the value as given, surrogates included, so callers replace those first. For example,
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | codePoint >> 6);
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | codePoint >> 12);
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | codePoint >> 18);
        out += char(0x80 | (codePoint >> 12 & 0x3F));
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

std::string macRomanToUtf8(const uint8_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
        appendUtf8(out, text[i] < 0x80 ? text[i] : kMacRomanHighHalf[text[i] - 0x80]);
    return out;
}

std::string utf16BigEndianToUtf8(const uint8_t* text, size_t codeUnits) {
    // Drops every zero unit at the end, not just one: 0041 0000 0000 leaves one unit. Zeros before
    // the last nonzero unit stay.
    while (codeUnits > 0 && text[2 * codeUnits - 2] == 0 && text[2 * codeUnits - 1] == 0)
        --codeUnits;
    return utf16BigEndianUnitsToUtf8(text, codeUnits);
}

std::string utf16BigEndianUnitsToUtf8(const uint8_t* text, size_t codeUnits) {
    auto unitAt = [text](size_t i) { return uint32_t(text[2 * i] << 8 | text[2 * i + 1]); };
    std::string out;
    out.reserve(codeUnits);
    constexpr uint32_t kReplacement = 0xFFFD;
    for (size_t i = 0; i < codeUnits; ++i) {
        uint32_t unit = unitAt(i);
        bool high = unit >= 0xD800 && unit < 0xDC00;
        bool low = unit >= 0xDC00 && unit < 0xE000;
        // A high surrogate in last place has no partner to read, so it falls through to the
        // replacement.
        if (high && i + 1 < codeUnits) {
            uint32_t next = unitAt(i + 1);
            if (next >= 0xDC00 && next < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // Only this unit is replaced; the one after an unpaired high surrogate is still read on
        // its own.
        appendUtf8(out, high || low ? kReplacement : unit);
    }
    return out;
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u16string units;
    // Enough for any input, since no sequence yields more units than it has bytes.
    units.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Step step = decodeUtf8(utf8, i);
        i += step.length;
        const char32_t cp = step.codePoint;
        if (cp < 0x10000) {
            units.push_back(char16_t(cp));
            continue;
        }
        // The inverse of the pairing above: 0x1F600 less 0x10000 is 0xF600, which splits into 0x3D
        // and 0x200, so D83D DE00.
        units.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
        units.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    return units;
}

// Empty text counts as valid.
bool isValidUtf8(std::string_view text) {
    return forEachCodePoint(text, [](char32_t) {});
}

}  // namespace psd
