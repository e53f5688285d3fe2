// Type layers of documents built here: the text as the engine gives it, runs mapped from
// the stored UTF-16 units to code points, properties resolved against the document's
// default style sheet, the transform and the box; damaged type data refused with
// psd::Error naming the reason.
#include "psd/read/text_layer.h"
#include "psd/read/document.h"
#include "tests/psd/descriptor_bytes.h"
#include "tests/support/psd_builder.h"
#include "tests/support/type_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using psd_builder::Bytes;

// The type layer of a document made of it alone, read as a caller reads it.
std::optional<psd::TextLayer> readBack(const Bytes& block) {
    psd_builder::Layer layer = psd_builder::rgbLayer("type");
    // Replaces the layer's whole block list, so the type block is the only extra block it carries.
    layer.blocks = {{"TySh", block}};
    psd_builder::Document doc;
    doc.layers = {layer};
    // Held in a named local so that the buffer lives as long as the document opened on it.
    const Bytes bytes = psd_builder::build(doc).bytes;
    auto document = psd::Document::openMemory(bytes.data(), bytes.size());
    return psd::textOf(*document, document->layers().at(0));
}

psd::TextLayer readText(const type_block::Text& text, const type_block::Transform& t = {}) {
    const std::optional<psd::TextLayer> read =
        readBack(type_block::block(type_block::engineData(text), t));
    // Throwing makes the calling test fail with a message where dereferencing an empty optional
    // would be undefined behaviour.
    if (!read)
        throw std::runtime_error("no type layer read");
    return *read;
}

std::vector<std::pair<size_t, size_t>> rangesOf(const std::vector<psd::TextStyleRun>& runs) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const psd::TextStyleRun& run : runs)
        out.emplace_back(run.start, run.length);
    return out;
}

// Two paragraphs, the first broken by a line break and holding a character outside the
// Basic Multilingual Plane; four style runs, the second and fourth leaving properties to
// the default sheet; turned a quarter and scaled by 1.5.
TEST(TextLayer, RunsParagraphsAndTransform) {
    type_block::Text text;
    // 27 UTF-16 units: 6 up to the space, 2 for the emoji's surrogate pair, 1 line break, "world"
    // and its paragraph end, then 12 for the second paragraph. The style runs (6 + 2 + 7 + 12) and
    // the paragraph runs (15 + 12) both add up to it.
    text.stored = u"H\u00E9llo \U0001F600\u0003world\rSecond line\r";
    text.fonts = {"ArialMT", "MyriadPro-Regular", "Minion-Bold"};
    text.defaultStyle =
        "/Font 1 /FontSize 12.0 /AutoLeading true /Leading 0.0 /Tracking 0 /FauxBold false "
        "/FillColor << /Type 1 /Values [ 1.0 0.0 0.0 0.0 ] >>";
    text.styles = {
        {6,
         "/Font 0 /FontSize 24.0 /Tracking 50 /FauxBold true /Underline true "
         "/FillColor << /Type 1 /Values [ 0.5 1.0 0.25 0.0 ] >>"},
        {2, "/Tracking -20"},
        {7,
         "/Font 2 /FontSize 10.5 /AutoLeading false /Leading 30.0 /FauxItalic true "
         "/Strikethrough true"},
        {12, "/FontSize 8.0 /FillColor << /Type 2 /Values [ 1.0 0.1 0.2 0.3 0.4 ] >>"},
    };
    text.defaultParagraph = "/Justification 1";
    text.paragraphs = {{15, "/Justification 2"}, {12, "/FirstLineIndent 4.0"}};
    // A quarter turn leaves 0 on the diagonal and puts the scale in the other two entries, so a
    // scale taken from the diagonal alone would come out as 0.
    const psd::TextLayer read = readText(text, {0, 1.5, -1.5, 0, 10, 20});

    EXPECT_EQ(read.text, "H\xC3\xA9llo \xF0\x9F\x98\x80\nworld\nSecond line");
    EXPECT_EQ(read.transform.xy, 1.5);
    EXPECT_EQ(read.transform.yx, -1.5);
    EXPECT_EQ(read.transform.tx, 10);
    EXPECT_EQ(read.transform.ty, 20);
    EXPECT_FALSE(read.box);

    // The second run's 2 units are one code point, so the later runs start one lower than their
    // unit offsets: 8 becomes 7 and 15 becomes 14. The last run shrinks from 12 to 11 because the
    // final paragraph end is not in the text.
    const std::vector<std::pair<size_t, size_t>> ranges = {{0, 6}, {6, 1}, {7, 7}, {14, 11}};
    ASSERT_EQ(rangesOf(read.styles), ranges);
    const psd::TextStyleRun& first = read.styles[0];
    EXPECT_EQ(first.font, "ArialMT");
    EXPECT_EQ(first.size, 24);
    // The stored size 24 times the transform's scale of 1.5; `size` itself stays as stored.
    EXPECT_DOUBLE_EQ(first.sizePx, 36);
    ASSERT_TRUE(first.fill);
    // The stored values run alpha, red, green, blue: 0.5, 1.0, 0.25, 0.0.
    EXPECT_EQ(first.fill->red, 1.0);
    EXPECT_EQ(first.fill->green, 0.25);
    EXPECT_EQ(first.fill->blue, 0.0);
    EXPECT_EQ(first.fill->alpha, 0.5);
    EXPECT_EQ(first.tracking, 50);
    EXPECT_TRUE(first.fauxBold);
    EXPECT_TRUE(first.underline);
    EXPECT_FALSE(first.strikethrough);
    EXPECT_TRUE(first.autoLeading);

    const psd::TextStyleRun& second = read.styles[1];  // all but tracking from the default
    EXPECT_EQ(second.font, "MyriadPro-Regular");
    EXPECT_EQ(second.size, 12);
    EXPECT_DOUBLE_EQ(second.sizePx, 18);
    EXPECT_EQ(second.tracking, -20);
    // The run before sets bold, so this also shows that a run falls back to the default sheet and
    // not to its predecessor.
    EXPECT_FALSE(second.fauxBold);
    ASSERT_TRUE(second.fill);
    EXPECT_EQ(second.fill->red, 0.0);
    EXPECT_EQ(second.fill->alpha, 1.0);

    const psd::TextStyleRun& third = read.styles[2];
    EXPECT_EQ(third.font, "Minion-Bold");
    EXPECT_EQ(third.size, 10.5);
    EXPECT_FALSE(third.autoLeading);
    EXPECT_EQ(third.leading, 30);
    EXPECT_TRUE(third.fauxItalic);
    EXPECT_TRUE(third.strikethrough);

    const psd::TextStyleRun& fourth = read.styles[3];
    EXPECT_EQ(fourth.font, "MyriadPro-Regular");
    EXPECT_EQ(fourth.size, 8);
    // The run does set a fill, so the default sheet's black must not stand in for it.
    EXPECT_FALSE(fourth.fill) << "a colour stored in another form than RGB";

    ASSERT_EQ(read.paragraphs.size(), 2u);
    EXPECT_EQ(read.paragraphs[0].start, 0u);
    // 15 units with the surrogate pair counted once.
    EXPECT_EQ(read.paragraphs[0].length, 14u);
    EXPECT_EQ(read.paragraphs[0].alignment, psd::TextAlignment::Centre);
    EXPECT_EQ(read.paragraphs[1].start, 14u);
    EXPECT_EQ(read.paragraphs[1].length, 11u);
    // This paragraph stores only an indent, so its alignment is the default sheet's 1, which is
    // Right; the 2 of the first paragraph is Centre.
    EXPECT_EQ(read.paragraphs[1].alignment, psd::TextAlignment::Right);
}

// The same unit lengths serve as style runs and as paragraph runs, and both must come back with
// the same ranges.
struct RangeCase {
    const char* what;
    std::u16string stored;
    std::vector<size_t> units;                          // the stored run lengths
    std::string text;                                   // as returned
    std::vector<std::pair<size_t, size_t>> codePoints;  // the runs' ranges returned
};

TEST(TextLayer, RunLengthsInUnitsBecomeRangesOfCodePoints) {
    // Where a run ends inside a surrogate pair, lengths 1 and 3 over the emoji, "b" and the
    // paragraph end give {0, 1} and {1, 1}: the first run takes the whole character and the next
    // starts after it. Runs that cover nothing of the returned text vanish, and text beyond the
    // last run stays uncovered rather than being added to it.
    const RangeCase cases[] = {
        {"one a character", u"ab\r", {1, 2}, "ab", {{0, 1}, {1, 1}}},
        {"a run of the last paragraph end alone", u"ab\r", {2, 1}, "ab", {{0, 2}}},
        {"an empty run", u"ab\r", {0, 3}, "ab", {{0, 2}}},
        {"a pair of units, one code point",
         u"a\U0001F600b\r",
         {1, 2, 2},
         "a\xF0\x9F\x98\x80"
         "b",
         {{0, 1}, {1, 1}, {2, 1}}},
        {"a run ending between a pair's halves keeps the pair",
         u"\U0001F600b\r",
         {1, 3},
         "\xF0\x9F\x98\x80"
         "b",
         {{0, 1}, {1, 1}}},
        {"runs stopping short", u"abc\r", {1}, "abc", {{0, 1}}},
        {"line breaks and paragraph ends", u"a\u0003b\rc\r", {2, 4}, "a\nb\nc", {{0, 2}, {2, 3}}},
        {"nothing but the last paragraph end", u"\r", {1}, "", {}},
    };
    for (const RangeCase& c : cases) {
        type_block::Text text;
        text.stored = c.stored;
        // The runs the helper starts with have to go, or the case's lengths would be appended
        // after them.
        text.styles.clear();
        text.paragraphs.clear();
        for (size_t units : c.units) {
            text.styles.push_back({units, "/FontSize 9.0"});
            text.paragraphs.push_back({units, ""});
        }
        const psd::TextLayer read = readText(text);
        EXPECT_EQ(read.text, c.text) << c.what;
        EXPECT_EQ(rangesOf(read.styles), c.codePoints) << c.what;
        std::vector<std::pair<size_t, size_t>> paragraphs;
        for (const psd::TextParagraphRun& run : read.paragraphs)
            paragraphs.emplace_back(run.start, run.length);
        EXPECT_EQ(paragraphs, c.codePoints) << c.what;
    }
}

TEST(TextLayer, PointTextHasNoBoxAndParagraphTextItsFrame) {
    type_block::Text text;
    EXPECT_FALSE(readText(text).box);
    // The bounds are left, top, right, bottom; a negative side and fractions must come through
    // unrounded.
    text.shape = "/ShapeType 1 /BoxBounds [ -2.0 0.5 32.0 28.25 ]";
    const psd::TextLayer boxed = readText(text);
    ASSERT_TRUE(boxed.box);
    EXPECT_EQ(boxed.box->left, -2);
    EXPECT_EQ(boxed.box->top, 0.5);
    EXPECT_EQ(boxed.box->right, 32);
    EXPECT_EQ(boxed.box->bottom, 28.25);
}

TEST(TextLayer, OtherLayersAreNoTypeLayers) {
    psd_builder::Document doc;
    // Records are listed bottom to top: the divider closes the group from below and the group's
    // own record comes after its contents. The reader gives the topmost first, so the group is at
    // index 0 and "pixels" at index 1.
    doc.layers = {psd_builder::rgbLayer("pixels"), psd_builder::divider(),
                  psd_builder::rgbLayer("inner"), psd_builder::groupRecord("group")};
    const Bytes bytes = psd_builder::build(doc).bytes;
    auto document = psd::Document::openMemory(bytes.data(), bytes.size());
    ASSERT_EQ(document->layers().size(), 2u);
    const psd::LayerNode& group = document->layers()[0];
    ASSERT_TRUE(group.isGroup);
    // A group may be passed to `textOf` too; it gives an empty result and does not throw.
    EXPECT_FALSE(psd::textOf(*document, group));
    EXPECT_FALSE(psd::textOf(*document, group.children.at(0)));
    EXPECT_FALSE(psd::textOf(*document, document->layers()[1]));
}

// A block whose descriptor holds the plain text and no engine data.
TEST(TextLayer, WithoutEngineDataThePlainTextAlone) {
    descriptor_bytes::Bytes d;
    // The block is laid out by hand: a two-byte version, six doubles forming the identity
    // transform, then the two-byte text version 50 ahead of the descriptor.
    d.data = {0, 1};
    for (int i = 0; i < 6; ++i)
        d.f64(i == 0 || i == 3 ? 1.0 : 0.0);
    d.data.insert(d.data.end(), {0, 50});
    d.u32(16).header("TxLr", 1).key("Txt ").tag("TEXT").unicode(u"One\rTwo\u0003three");
    const std::optional<psd::TextLayer> read = readBack(d.data);
    ASSERT_TRUE(read);
    // Both the paragraph end and the line break become "\n". There is no closing paragraph end in
    // this text, so nothing is cut from it.
    EXPECT_EQ(read->text, "One\nTwo\nthree");
    EXPECT_TRUE(read->styles.empty());
    EXPECT_TRUE(read->paragraphs.empty());
}

struct DamageCase {
    const char* what;
    Bytes block;
    const char* reason;  // part of the error's message
};

Bytes blockOf(const type_block::Text& text, const type_block::Transform& t = {}) {
    return type_block::block(type_block::engineData(text), t);
}

// The text's block with the first `from` after its style runs' start replaced.
Bytes edited(const type_block::Text& text, const std::string& from, const std::string& to) {
    std::string engine = type_block::engineData(text);
    // The search starts at the style runs because the same array of lengths could also stand
    // earlier in the data. If the marker itself is missing, the search starts at `npos` and finds
    // nothing either.
    const size_t at = engine.find(from, engine.find("/StyleRun"));
    // A `std::logic_error` is not a `psd::Error`, so an edit that no longer applies cannot pass
    // for a refusal.
    if (at == std::string::npos)
        throw std::logic_error("nothing to edit");
    return type_block::block(engine.replace(at, from.size(), to));
}

std::vector<DamageCase> damageCases() {
    std::vector<DamageCase> cases;
    // Each change is made to a fresh default text, so a case carries only its own damage.
    auto with = [](auto change) {
        type_block::Text text;
        change(text);
        return blockOf(text);
    };
    cases.push_back({"engine data nested too deep", with([](type_block::Text& t) {
                         // The forty brackets are balanced, which leaves the depth as the only
                         // thing wrong.
                         t.defaultStyle += " /Deep " + std::string(40, '[') + std::string(40, ']');
                     }),
                     "nested deeper"});
    {
        type_block::Text text;
        std::string engine = type_block::engineData(text);
        // "/Text (" is 7 characters long, so the data ends 5 bytes into the string, before any
        // closing parenthesis.
        engine.resize(engine.find("/Text (") + 12);
        cases.push_back({"unterminated string", type_block::block(engine), "unterminated string"});
    }
    cases.push_back({"a style run past the end", with([](type_block::Text& t) {
                         t.styles = {{4, ""}, {2, ""}};
                     }),
                     "style run past the end"});
    cases.push_back({"a paragraph run past the end", with([](type_block::Text& t) {
                         t.paragraphs = {{6, ""}};
                     }),
                     "paragraph run past the end"});
    cases.push_back({"a huge run length", with([](type_block::Text& t) {
                         // 2^40 would become 0 if cut to 32 bits and look like an empty run, so
                         // the length has to be checked at full width.
                         t.styles = {{size_t(1) << 40, ""}};
                     }),
                     "past the end"});
    {
        type_block::Text text;
        text.styles = {{2, ""}, {3, ""}};
        // 2.5 + 2.5 is still 5, so the total gives nothing away and only the check for whole
        // numbers can refuse it.
        cases.push_back({"a run length that is no whole number",
                         edited(text, "[ 2 3 ]", "[ 2.5 2.5 ]"),
                         "style run length is not a whole number"});
        // The lengths again add up to 5; only their count disagrees with the two runs.
        cases.push_back({"more run lengths than runs", edited(text, "[ 2 3 ]", "[ 2 2 1 ]"),
                         "3 style run lengths for 2 runs"});
    }
    cases.push_back({"a font not in the font set", with([](type_block::Text& t) {
                         // The message expected below counts on the helper's default font set
                         // having two entries.
                         t.styles = {{5, "/Font 7"}};
                     }),
                     "font 7 not among 2"});
    cases.push_back({"a size that is no number", with([](type_block::Text& t) {
                         t.styles = {{5, "/FontSize /Big"}};
                     }),
                     "'FontSize' is not a number"});
    cases.push_back({"paragraph text without its frame",
                     with([](type_block::Text& t) { t.shape = "/ShapeType 1"; }),
                     "bounds of its frame"});
    // Engine data that is present but holds no text is refused, whereas a block with no engine
    // data at all still gives its plain text.
    cases.push_back({"no text in the engine data",
                     type_block::block("<< /EngineDict << /Editor << >> >> >>"),
                     "without its text"});
    {
        Bytes block = blockOf(type_block::Text{});
        // Past the two-byte version and the 48 bytes of the transform, the + 1 picks the low byte
        // of the big-endian text version, turning 50 into 51.
        block[2 + 48 + 1] = 51;
        cases.push_back({"another text version", block, "text version 51"});
    }
    cases.push_back(
        {"a transform that is not finite",
         blockOf(type_block::Text{}, {1, 0, 0, std::numeric_limits<double>::quiet_NaN(), 0, 0}),
         "not finite"});
    {
        Bytes block = blockOf(type_block::Text{});
        const std::string tag = "tdta";
        const size_t at =
            size_t(std::search(block.begin(), block.end(), tag.begin(), tag.end()) - block.begin());
        // The length follows the four-byte tag. The value stays positive even as a signed 32-bit
        // number, so it must be caught by comparing it with the bytes that remain.
        psd_builder::setBytes32(block, at + 4, 0x7FFFFFF0);
        cases.push_back({"a huge raw data length", block, "truncated"});
    }
    return cases;
}

// Only `psd::Error` is caught; any other exception fails the test. The reason is checked too, so a
// block refused on some other ground does not pass.
TEST(TextLayer, DamagedTypeDataIsRefusedWithItsReason) {
    for (const DamageCase& c : damageCases()) {
        try {
            readBack(c.block);
            ADD_FAILURE() << c.what << ": read";
        } catch (const psd::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// Cut anywhere up to the end of its text descriptor, a block is refused; what follows
// (the warp, the bounds) is not read.
TEST(TextLayer, EveryCutOfTheBlockIsRefused) {
    type_block::Text text;
    text.stored = u"Cut \U0001F3A8\rhere\r";
    // The text is 12 units long. The first style run ends after 5, between the halves of the
    // emoji, and both lists of runs stop at 11, one short of the end; the whole block must still
    // read.
    text.styles = {{5, "/FontSize 9.0"}, {6, ""}};
    text.paragraphs = {{7, ""}, {4, ""}};
    const Bytes block = blockOf(text);
    // The warp's version, its descriptor (version, name, class, count) and the bounds.
    const size_t warp = block.size() - (2 + 4 + 4 + 8 + 4) - 16;
    // The uncut block has to read first, or the refusals below would prove nothing about the cuts.
    ASSERT_NO_THROW(psd::textOfTypeBlock(block.data(), block.size()));
    // Size 0 is included, where the empty vector's pointer may be null, so the size has to be
    // checked before anything is read.
    for (size_t size = 0; size < warp; ++size) {
        // Each cut is copied into a buffer of its own, so the bytes after it are not there to be
        // read by mistake, as they would be with the full block and a smaller size.
        const Bytes cut(block.begin(), block.begin() + std::ptrdiff_t(size));
        EXPECT_THROW(psd::textOfTypeBlock(cut.data(), cut.size()), psd::Error) << size;
    }
}

}  // namespace
