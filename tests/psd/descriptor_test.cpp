// The descriptor reader on descriptors built here: every stored type read or stepped over,
// and damaged or hostile data refused with psd::Error.
#include "psd/read/descriptor.h"
#include "psd/big_endian.h"
#include "psd/read/descriptor_color.h"
#include "tests/psd/descriptor_bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

using descriptor_bytes::Bytes;
using descriptor_bytes::colour;

// One of each type, nested: a versioned descriptor as tagged blocks hold it.
std::vector<uint8_t> everyType() {
    Bytes d;
    d.u32(16).header("null", 12);
    d.key("Angl").tag("UntF").tag("#Ang").f64(-30.5);
    d.key("long").tag("long").u32(uint32_t(-7));
    d.key("Rvrs").tag("bool").u8(1);
    d.key("Type").tag("enum").key("GrdT").key("Lnr ");
    d.key("Nm  ").tag("TEXT").unicode(u"Custom\0");
    d.key("Clr ").tag("Objc").append(colour(255, 128, 0));
    d.key("list").tag("VlLs").u32(2).tag("long").u32(1).tag("doub").f64(2.5);
    d.key("ref ").tag("obj ").u32(3);
    d.tag("Enmr").unicode(u"").key("Lyr ").key("Ordn").key("Trgt");
    d.tag("prop").unicode(u"").key("Lyr ").key("Nm  ");
    d.tag("Idnt").u32(5);
    d.key("alis").tag("alis").u32(3).u8(1).u8(2).u8(3);
    d.key("clss").tag("type").unicode(u"x").key("Clss");
    d.key("comp").tag("comp").u32(1).u32(0);
    d.key("pnts").tag("UnFl").tag("#Pxl").u32(2).f64(1).f64(2);
    return d.data;
}

TEST(Descriptor, ReadsEveryTypeAndStepsOverReferences) {
    std::vector<uint8_t> bytes = everyType();
    psd::Descriptor d = psd::readVersionedDescriptor(bytes.data(), bytes.size());
    EXPECT_EQ(d.classId, "null");
    ASSERT_EQ(d.items.size(), 12u);
    EXPECT_DOUBLE_EQ(d.number("Angl", 0), -30.5);
    EXPECT_DOUBLE_EQ(d.number("long", 0), -7);
    EXPECT_TRUE(d.boolean("Rvrs", false));
    EXPECT_EQ(d.enumValue("Type"), "Lnr ");
    EXPECT_EQ(d.text("Nm  "), "Custom");
    ASSERT_NE(d.object("Clr "), nullptr);
    float rgb[3];
    psd::descriptorColor(*d.object("Clr "), rgb);
    EXPECT_FLOAT_EQ(rgb[0], 1.0f);
    EXPECT_NEAR(rgb[1], 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(rgb[2], 0.0f);
    ASSERT_NE(d.list("list"), nullptr);
    EXPECT_DOUBLE_EQ((*d.list("list"))[1].asNumber(0), 2.5);
    EXPECT_EQ(d.find("ref ")->type, "obj ");
    EXPECT_DOUBLE_EQ(d.number("comp", 0), double(uint64_t(1) << 32));
    EXPECT_EQ(d.number("missing", 9), 9);
}

TEST(Descriptor, EveryCutIsRefused) {
    std::vector<uint8_t> bytes = everyType();
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_THROW(psd::readVersionedDescriptor(bytes.data(), size), psd::Error) << size;
}

std::vector<uint8_t> nested(int depth) {
    Bytes d;
    d.u32(16);
    for (int i = 0; i < depth; ++i)
        d.header("null", 1).key("in  ").tag("Objc");
    d.header("null", 0);
    return d.data;
}

struct HostileCase {
    const char* what;
    std::vector<uint8_t> bytes;
};

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;
    cases.push_back({"deep nesting", nested(psd::kMaxDescriptorDepth + 1)});
    cases.push_back({"item count past the data", Bytes().u32(16).header("null", 0x7fffffff).data});
    cases.push_back(
        {"list count past the data",
         Bytes().u32(16).header("null", 1).key("list").tag("VlLs").u32(0x40000000).data});
    cases.push_back(
        {"key length past the data", Bytes().u32(16).unicode(u"").u32(0xfffffff0).data});
    cases.push_back({"string length past the data", Bytes().u32(16).u32(0x80000000).data});
    cases.push_back(
        {"unknown type", Bytes().u32(16).header("null", 1).key("what").tag("????").data});
    cases.push_back({"wrong version", Bytes().u32(2).header("null", 0).data});
    cases.push_back(
        {"unit floats past the data",
         Bytes().u32(16).header("null", 1).key("pnts").tag("UnFl").tag("#Pxl").u32(1000).data});
    return cases;
}

TEST(Descriptor, HostileDataIsRefused) {
    for (const HostileCase& c : hostileCases())
        EXPECT_THROW(psd::readVersionedDescriptor(c.bytes.data(), c.bytes.size()), psd::Error)
            << c.what;
}

TEST(Descriptor, NestingUpToTheLimitIsRead) {
    std::vector<uint8_t> bytes = nested(psd::kMaxDescriptorDepth - 1);
    psd::Descriptor d = psd::readVersionedDescriptor(bytes.data(), bytes.size());
    int depth = 0;
    for (const psd::Descriptor* at = &d; (at = at->object("in  "));)
        ++depth;
    EXPECT_EQ(depth, psd::kMaxDescriptorDepth - 1);
}

struct ColourCase {
    const char* what;
    std::vector<uint8_t> bytes;
    float rgb[3];
};

TEST(Descriptor, ColourModelsConvert) {
    Bytes hsb;
    hsb.header("HSBC", 3).key("H   ").tag("UntF").tag("#Ang").f64(120);
    hsb.key("Strt").tag("doub").f64(100).key("Brgh").tag("doub").f64(50);
    Bytes grey;
    grey.header("Grsc", 1).key("Gry ").tag("doub").f64(25);
    Bytes lab;
    lab.header("LbCl", 3).key("Lmnc").tag("doub").f64(100);
    lab.key("A   ").tag("doub").f64(0).key("B   ").tag("doub").f64(0);
    const ColourCase cases[] = {
        {"hsb", hsb.data, {0, 0.5f, 0}},
        {"grey ink", grey.data, {0.75f, 0.75f, 0.75f}},
        {"lab white", lab.data, {1, 1, 1}},
    };
    for (const ColourCase& c : cases) {
        psd::ByteReader in(c.bytes.data(), c.bytes.size(), "test");
        psd::Descriptor d = psd::readDescriptor(in);
        float rgb[3];
        psd::descriptorColor(d, rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], c.rgb[i], 0.01f) << c.what << " " << i;
    }
    Bytes cmyk;
    cmyk.header("CMYC", 0);
    psd::ByteReader in(cmyk.data.data(), cmyk.data.size(), "test");
    float rgb[3];
    EXPECT_THROW(psd::descriptorColor(psd::readDescriptor(in), rgb), psd::Unsupported);
}

}  // namespace
