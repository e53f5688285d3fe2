#include "psd/render/patterns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// One channel of a 2 x 1 pattern, raw.
void putChannel(std::vector<uint8_t>& out, uint8_t first, uint8_t second) {
    put32(out, 1);       // written
    put32(out, 23 + 2);  // what follows
    put32(out, 8);       // depth
    for (uint32_t v : {0u, 0u, 1u, 2u})
        put32(out, v);  // top, left, bottom, right
    put16(out, 8);
    out.push_back(0);  // raw
    out.push_back(first);
    out.push_back(second);
}

// A 'Patt' block holding one RGB pattern, 2 x 1 pixels, with transparency.
std::vector<uint8_t> patternBlock(const std::string& id) {
    std::vector<uint8_t> image;
    for (uint32_t v : {0u, 0u, 1u, 2u})
        put32(image, v);
    put32(image, 3);  // channels, and two more entries
    putChannel(image, 10, 20);
    putChannel(image, 30, 40);
    putChannel(image, 50, 60);
    putChannel(image, 255, 128);
    put32(image, 0);  // not written
    std::vector<uint8_t> pattern;
    put32(pattern, 1);  // version
    put32(pattern, 3);  // RGB
    put16(pattern, 1);  // height
    put16(pattern, 2);  // width
    put32(pattern, 0);  // an empty name
    pattern.push_back(uint8_t(id.size()));
    pattern.insert(pattern.end(), id.begin(), id.end());
    put32(pattern, 3);
    put32(pattern, uint32_t(image.size()));
    pattern.insert(pattern.end(), image.begin(), image.end());
    std::vector<uint8_t> block;
    put32(block, uint32_t(pattern.size()));
    block.insert(block.end(), pattern.begin(), pattern.end());
    while (block.size() % 4)
        block.push_back(0);
    return block;
}

psd::DocumentData documentWith(const std::vector<uint8_t>& block) {
    psd::DocumentData doc;
    doc.bytes = block.data();
    doc.size = block.size();
    doc.patternBlocks.push_back(psd::BlockRef{"Patt", 0, block.size()});
    return doc;
}

TEST(Patterns, FoundByIdWithTheirColoursAndTransparency) {
    const std::vector<uint8_t> block = patternBlock("abc-1");
    const psd::DocumentData doc = documentWith(block);
    const auto pattern = psd::findPattern(doc, "abc-1");
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->width, 2u);
    EXPECT_EQ(pattern->height, 1u);
    EXPECT_EQ(pattern->rgba, (std::vector<uint8_t>{10, 30, 50, 255, 20, 40, 60, 128}));
    EXPECT_FALSE(psd::findPattern(doc, "another"));
    // Layers that share a pattern share its pixels while one holds them.
    EXPECT_EQ(psd::findPattern(doc, "abc-1"), pattern);
}

// Cut anywhere, a pattern block is an error the caller can report, never a
// read past its end.
TEST(Patterns, ACutBlockIsAnError) {
    const std::vector<uint8_t> whole = patternBlock("abc-1");
    for (size_t size = 5; size + 4 < whole.size(); ++size) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(size));
        const psd::DocumentData doc = documentWith(cut);
        EXPECT_THROW(psd::findPattern(doc, "abc-1"), psd::Error);
    }
}

}  // namespace
