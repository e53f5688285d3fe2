// The strict UTF-8 walk (for callers outside the engine too) and the writer's UTF-16
// conversion share one decoding step: the walk stops at what the conversion replaces.
#include "psd/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    bool valid;              // strict UTF-8
    std::u32string visited;  // what the walk saw before it stopped
    std::u16string utf16;    // malformed parts as U+FFFD
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Text : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Text, StrictWalkAndUtf16Conversion) {
    const Utf8Case& c = GetParam();
    std::u32string visited;
    EXPECT_EQ(psd::forEachCodePoint(c.utf8, [&](char32_t point) { visited += point; }), c.valid);
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(psd::isValidUtf8(c.utf8), c.valid);
    EXPECT_EQ(psd::utf16FromUtf8(c.utf8), c.utf16);
    if (c.valid) {  // and back as the reader finds it in a file
        std::string stored;
        for (char16_t unit : c.utf16) {
            stored += char(unit >> 8);
            stored += char(unit & 0xFF);
        }
        EXPECT_EQ(psd::utf16BigEndianToUtf8(reinterpret_cast<const uint8_t*>(stored.data()),
                                            c.utf16.size()),
                  c.utf8);
    }
}

// Hex escapes are closed with "" where a hex digit follows, or the escape would take it.
INSTANTIATE_TEST_SUITE_P(
    Engine, Utf8Text,
    testing::Values(Utf8Case{"Empty", "", true, U"", u""},
                    Utf8Case{"Ascii", "Sky 1", true, U"Sky 1", u"Sky 1"},
                    Utf8Case{"MultiByte", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xA8", true,
                             U"\u00E9\u65E5\U0001F3A8", u"\u00E9\u65E5\U0001F3A8"},
                    Utf8Case{
                        "SmallestAndLargestOfEachLength",
                        "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                        true, U"\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF",
                        u"\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"},
                    Utf8Case{"OverlongTwoBytes", "\xC0\xAF", false, U"", u"\uFFFD"},
                    Utf8Case{"OverlongThreeBytes", "\xE0\x9F\xBF", false, U"", u"\uFFFD"},
                    Utf8Case{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", false, U"", u"\uFFFD"},
                    Utf8Case{"HighSurrogate", "\xED\xA0\x80", false, U"", u"\uFFFD"},
                    Utf8Case{"LowSurrogate", "\xED\xBF\xBF", false, U"", u"\uFFFD"},
                    Utf8Case{"AboveU10FFFF", "\xF4\x90\x80\x80", false, U"", u"\uFFFD"},
                    Utf8Case{"LeadOfAFiveByteForm", "\xF8\x88\x80\x80\x80", false, U"",
                             u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"Truncated", "a\xE6\x97", false, U"a", u"a\uFFFD\uFFFD"},
                    Utf8Case{"StrayContinuation",
                             "\x80"
                             "b",
                             false, U"",
                             u"\uFFFD"
                             "b"},
                    Utf8Case{"LeadWithoutContinuation", "\xC3(", false, U"", u"\uFFFD("},
                    Utf8Case{"ValidThenBroken",
                             "\xC3\xA9\xFF"
                             "z",
                             false, U"\u00E9",
                             u"\u00E9\uFFFD"
                             "z"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

}  // namespace
