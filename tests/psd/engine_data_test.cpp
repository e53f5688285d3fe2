// The text engine's markup read into its tree, and the raw data in descriptors that
// holds it kept as a view: every kind of value, the limits, and damaged markup refused
// with psd::Error naming the reason.
#include "psd/read/engine_data.h"
#include "psd/errors.h"
#include "psd/read/descriptor.h"
#include "tests/psd/descriptor_bytes.h"
#include "tests/support/type_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Kind = psd::EngineValue::Kind;

// Refusals leave here as psd::Error, so callers either expect the throw or let it fail the test.
// The byte copy is gone once this returns, and the tests read keys and text from the tree
// afterwards, so the tree must not point into its input.
psd::EngineValue parse(const std::string& markup) {
    // A copy of exactly the size given, so reading past it is caught under ASan.
    std::vector<uint8_t> bytes(markup.begin(), markup.end());
    return psd::parseEngineData(bytes.data(), bytes.size());
}

TEST(EngineData, ReadsEveryKindOfValue) {
    // U+285C is chosen for its UTF-16 bytes, 0x28 and 0x5C, which are '(' and '\' when seen one at
    // a time: a reader that takes brackets or escapes at the wrong moment breaks on it. U+1F3A8
    // needs a surrogate pair. /Tag and /Empty are written out here as plain strings instead.
    const std::string markup =
        "\n\n<<\n\t/Count 12 /Negative -3 /Half .5 /Rate -1.25 /Big 2.5e3"
        "\n\t/On true /Off false /Style /Bold"
        "\n\t/Text " +
        type_block::string(u"a(b)c\\d \u285C \U0001F3A8\r") +
        "\n\t/Tag (hwid) /Empty ()"
        "\n\t/List [ 1 [ 2 ] << /In 3 >> ] /None [ ] /Inner << >>\n>>";
    const psd::EngineValue v = parse(markup);
    ASSERT_EQ(v.kind, Kind::Dict);
    const char* keys[] = {"Count", "Negative", "Half", "Rate",  "Big",  "On",   "Off",
                          "Style", "Text",     "Tag",  "Empty", "List", "None", "Inner"};
    // Entries are expected in the order they were written, and the count is asserted first because
    // the loop indexes both lists by the same position.
    ASSERT_EQ(v.entries.size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(v.entries[i].key, keys[i]);
    struct Number {
        const char* key;
        double value;
    };
    // Each of these values is exact in binary, so they are compared for equality and not within a
    // tolerance.
    for (const Number& n : {Number{"Count", 12}, Number{"Negative", -3}, Number{"Half", 0.5},
                            Number{"Rate", -1.25}, Number{"Big", 2500}}) {
        ASSERT_EQ(v.find(n.key)->kind, Kind::Number) << n.key;
        EXPECT_EQ(v.find(n.key)->number, n.value) << n.key;
    }
    EXPECT_EQ(v.find("On")->kind, Kind::Bool);
    EXPECT_TRUE(v.find("On")->boolean);
    EXPECT_FALSE(v.find("Off")->boolean);
    EXPECT_EQ(v.find("Style")->kind, Kind::Name);
    EXPECT_EQ(v.find("Style")->text, "Bold");
    EXPECT_EQ(v.find("Text")->kind, Kind::String);
    // The text comes back as UTF-8 without its escapes: U+285C as the three bytes E2 A1 9C, the
    // surrogate pair as the four bytes F0 9F 8E A8, and the final carriage return kept.
    EXPECT_EQ(v.find("Text")->text, "a(b)c\\d \xE2\xA1\x9C \xF0\x9F\x8E\xA8\r");
    EXPECT_EQ(v.find("Tag")->text, "hwid");
    EXPECT_EQ(v.find("Empty")->text, "");
    const psd::EngineValue& list = *v.find("List");
    ASSERT_EQ(list.kind, Kind::Array);
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].number, 1);
    ASSERT_EQ(list.items[1].items.size(), 1u);
    EXPECT_EQ(list.items[1].items[0].number, 2);
    ASSERT_NE(list.items[2].at({"In"}), nullptr);
    EXPECT_EQ(list.items[2].at({"In"})->number, 3);
    EXPECT_TRUE(v.find("None")->items.empty());
    EXPECT_TRUE(v.find("Inner")->isDict());
    EXPECT_EQ(v.find("Missing"), nullptr);
    // A path whose last step is missing gives null, just as find() does for a single key.
    EXPECT_EQ(v.at({"Inner", "Missing"}), nullptr);
}

TEST(EngineData, TheOuterBracketsMayBeLeftOutAndTrailingNulsFollow) {
    EXPECT_TRUE(parse("").entries.empty());
    const psd::EngineValue bare = parse(" /A 1 /B [ 2 ] ");
    ASSERT_EQ(bare.entries.size(), 2u);
    EXPECT_EQ(bare.find("A")->number, 1);
    EXPECT_EQ(bare.find("B")->items[0].number, 2);
    // The s suffix makes a std::string of all 13 characters; as a plain literal the markup would
    // end at the first NUL and the padding would go untested.
    const psd::EngineValue padded = parse("<< /A 1 >>\n\0\0"s);
    EXPECT_EQ(padded.find("A")->number, 1);
}

// The dictionary counts as the first level, so depth - 1 arrays go inside it: 3 gives "<< /A [[]]
// >>". The depth must be at least 2, since 1 would leave /A without a value.
std::string nestedArrays(int depth) {
    return "<< /A " + std::string(size_t(depth - 1), '[') + std::string(size_t(depth - 1), ']') +
           " >>";
}

TEST(EngineData, NestingUpToTheLimitIsRead) {
    const psd::EngineValue v = parse(nestedArrays(psd::kMaxDescriptorDepth));
    // Starts at 1 for the outer dictionary and adds one for each array down to the empty
    // innermost: for "<< /A [[]] >>" that is 2, then 3.
    int depth = 1;
    for (const psd::EngineValue* at = v.find("A"); at;
         at = at->items.empty() ? nullptr : &at->items[0])
        ++depth;
    EXPECT_EQ(depth, psd::kMaxDescriptorDepth);
}

struct HostileCase {
    const char* what;
    std::string markup;
    const char* reason;  // part of the error's message
};

std::vector<HostileCase> hostileCases() {
    std::string manyValues = "<< /A [";
    // Running to <= writes one number more than the limit, so the markup is over it whether or not
    // the containers count as values too.
    for (size_t i = 0; i <= psd::kMaxDescriptorValues; ++i)
        manyValues += " 0";
    manyValues += " ] >>";
    // Cases with a NUL inside need the s suffix, or the string would stop there. In "odd UTF-16" a
    // single byte follows the FE FF mark, half a code unit.
    return {
        {"nested too deep", nestedArrays(psd::kMaxDescriptorDepth + 1), "nested deeper"},
        {"too many values", manyValues, "values"},
        {"unterminated string", "<< /Text (\xFE\xFF\x00h\x00i"s, "unterminated string"},
        {"escape at the end", "<< /Text (\xFE\xFF\\"s, "unterminated string"},
        {"unterminated dictionary", "<< /A 1", "unterminated dictionary"},
        {"unterminated array", "<< /A [ 1 2", "unterminated array"},
        {"odd UTF-16", "<< /Text (\xFE\xFF\x00) >>"s, "odd"},
        {"unknown word", "<< /A nothing >>", "unknown token"},
        {"not a number", "<< /A 1.2.3 >>", "unknown token"},
        {"infinite number", "<< /A 1e999 >>", "out of range"},
        {"stray bracket", "<< /A > >>", "'>'"},
        {"close of an array in a dictionary", "<< /A ] >>", "']'"},
        {"key missing", "<< 5 >>", "key expected"},
        {"value missing", "<< /A", "value expected"},
        {"data after the end", "<< /A 1 >> /B 2", "after the closing"},
    };
}

TEST(EngineData, DamagedOrOverLimitMarkupIsRefused) {
    for (const HostileCase& c : hostileCases()) {
        try {
            parse(c.markup);
            ADD_FAILURE() << c.what << ": read";
        } catch (const psd::Error& e) {
            // Matching part of the message shows that the case was refused for its own fault and
            // not for some other slip in the markup.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(EngineData, EveryCutOfAWholeDocumentIsRefused) {
    type_block::Text text;
    text.stored = u"Cut \U0001F3A8 here\r";
    const std::string markup = type_block::engineData(text);
    ASSERT_NO_THROW(parse(markup));
    for (size_t size = 0; size < markup.size(); ++size) {
        // If the markup opened with two newlines, the first other character would be at 2 and
        // sizes 0, 1 and 2 would be skipped. The test also relies on the markup ending at its
        // closing bracket, since trailing white space could be cut off without damage.
        if (markup.find_first_not_of("\n\t ", 0) >= size)
            continue;  // white space alone is an empty dictionary
        EXPECT_THROW(parse(markup.substr(0, size)), psd::Error) << size;
    }
}

// A descriptor's raw data is handed out where it lies, and what follows it is read.
TEST(EngineData, DescriptorRawDataIsAViewIntoTheBytes) {
    descriptor_bytes::Bytes d;
    d.u32(16).header("TxLr", 2);
    d.key("EngineData").tag("tdta").u32(5);
    // An offset and not a pointer, because the inserts that follow may move the vector's storage.
    const size_t offset = d.data.size();
    d.data.insert(d.data.end(), {'<', '<', ' ', '>', '>'});
    d.key("Txt ").tag("TEXT").unicode(u"after");
    const std::vector<uint8_t>& bytes = d.data;
    const psd::Descriptor read = psd::readVersionedDescriptor(bytes.data(), bytes.size());
    const psd::DescriptorRaw* raw = read.raw("EngineData");
    ASSERT_NE(raw, nullptr);
    // Equal addresses prove that nothing was copied, so the bytes must outlive the descriptor that
    // was read from them.
    EXPECT_EQ(raw->data, bytes.data() + offset);
    EXPECT_EQ(raw->size, 5u);
    EXPECT_EQ(read.find("EngineData")->type, "tdta");
    EXPECT_EQ(read.text("Txt "), "after");
    EXPECT_EQ(read.raw("Txt "), nullptr);
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_THROW(psd::readVersionedDescriptor(bytes.data(), size), psd::Error) << size;
}

}  // namespace
