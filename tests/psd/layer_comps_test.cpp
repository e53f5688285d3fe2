// Layer comps on documents built here: the list, each comp's document as the
// renderer draws it (pixels expected from the values put into the fixture),
// and damaged states failing with psd::Error.
#include "psd/read/layer_comps.h"
#include "psd/errors.h"
#include "psd/read/document.h"
#include "psd/read/layer_rows.h"
#include "psd/render/render.h"
#include "tests/psd/descriptor_bytes.h"
#include "tests/psd/layer_comps_bytes.h"
#include "tests/support/psd_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace pb = psd_builder;
namespace db = descriptor_bytes;
using layer_comps_bytes::cmls;
using layer_comps_bytes::Comp;
using layer_comps_bytes::compsResource;
using layer_comps_bytes::metadataBlock;
using layer_comps_bytes::State;

constexpr uint32_t kWidth = 6, kHeight = 2;

struct Rgb {
    int r = 0, g = 0, b = 0;
};
constexpr Rgb kWhite{255, 255, 255}, kRed{220, 20, 30}, kBlue{10, 40, 200}, kGreen{30, 180, 60};

// An opaque layer of one colour over a rectangle.
pb::Layer solid(const std::string& name, int32_t left, int32_t width, Rgb colour) {
    pb::Layer layer;
    layer.name = name;
    layer.left = left;
    layer.top = 0;
    layer.right = left + width;
    layer.bottom = int32_t(kHeight);
    const size_t pixels = size_t(width) * kHeight;
    layer.channels = {{-1, pb::rawChannel(pb::Bytes(pixels, 255))},
                      {0, pb::rawChannel(pb::Bytes(pixels, uint8_t(colour.r)))},
                      {1, pb::rawChannel(pb::Bytes(pixels, uint8_t(colour.g)))},
                      {2, pb::rawChannel(pb::Bytes(pixels, uint8_t(colour.b)))}};
    return layer;
}

void give(pb::Layer& layer, const std::vector<State>& states) {
    layer.blocks.push_back({"shmd", metadataBlock(cmls(states))});
}

// An effects descriptor (a comp's 'Lefx' or, after two versions, 'lfx2')
// with a colour overlay.
db::Bytes overlayEffects(bool masterSwitch, Rgb colour) {
    db::Bytes overlay;
    overlay.header("SoFi", 4);
    overlay.key("enab").tag("bool").u8(1);
    overlay.key("Md  ").tag("enum").key("BlnM").key("Nrml");
    overlay.key("Opct").tag("UntF").tag("#Prc").f64(100);
    overlay.key("Clr ").tag("Objc").append(db::colour(colour.r, colour.g, colour.b));
    db::Bytes d;
    d.header("null", 2);
    d.key("masterFXSwitch").tag("bool").u8(masterSwitch ? 1 : 0);
    d.key("SoFi").tag("Objc").append(overlay);
    return d;
}

pb::Bytes lfx2(const db::Bytes& effects) {
    db::Bytes d;
    d.u32(0).u32(16).append(effects);
    return d.data;
}

// A closed rectangle from `left` to `right` over the whole height, as a
// 'vmsk' block stores it: 8.24 fractions of the document, vertical first.
pb::Bytes rectangleMask(double left, double right) {
    pb::Bytes out;
    pb::put32(out, 3);
    pb::put32(out, 0);
    auto fixed = [&](double v, double side) {
        pb::put32(out, uint32_t(int32_t(std::lround(v / side * 16777216.0))));
    };
    pb::put16(out, 0);
    pb::put16(out, 4);
    pb::put16(out, 1);
    pb::put16(out, 1);
    out.insert(out.end(), 18, 0);
    for (auto [x, y] :
         {std::pair{left, 0.0}, {right, 0.0}, {right, double(kHeight)}, {left, double(kHeight)}}) {
        pb::put16(out, 2);
        for (int i = 0; i < 3; ++i) {
            fixed(y, kHeight);
            fixed(x, kWidth);
        }
    }
    return out;
}

struct Built {
    pb::Bytes bytes;
    std::unique_ptr<psd::Document> doc;
};

Built open(const pb::Document& fixture) {
    Built built;
    built.bytes = pb::build(fixture).bytes;
    built.doc = psd::Document::openMemory(built.bytes.data(), built.bytes.size());
    return built;
}

pb::Document document(std::vector<pb::Layer> layers, const std::vector<Comp>& comps,
                      std::optional<uint32_t> last = std::nullopt) {
    pb::Document d;
    d.width = kWidth;
    d.height = kHeight;
    d.layers = std::move(layers);
    d.resources.push_back({1065, compsResource(comps, last)});
    return d;
}

// The top row as rendered, each pixel flattened onto white.
std::vector<Rgb> topRow(const psd::Document& doc) {
    auto rows = psd::renderRows(doc, psd::RenderScope{});
    std::vector<uint8_t> rgba(size_t(rows->width()) * size_t(rows->height()) * 4);
    rows->read(rows->height(), rgba.data(), size_t(rows->width()) * 4);
    std::vector<Rgb> out;
    for (int x = 0; x < rows->width(); ++x) {
        const uint8_t* p = rgba.data() + size_t(x) * 4;
        auto flat = [&](int c) { return int(std::lround(p[c] * p[3] / 255.0 + 255 - p[3])); };
        out.push_back({flat(0), flat(1), flat(2)});
    }
    return out;
}

// `over` laid on white at `percent` opacity.
Rgb faded(Rgb over, double percent) {
    auto one = [&](int c) { return int(std::lround(255 + (c - 255) * percent / 100)); };
    return {one(over.r), one(over.g), one(over.b)};
}

::testing::AssertionResult rowIs(const std::vector<Rgb>& got, const std::vector<Rgb>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " pixels, want " << want.size();
    for (size_t x = 0; x < got.size(); ++x)
        if (std::abs(got[x].r - want[x].r) > 1 || std::abs(got[x].g - want[x].g) > 1 ||
            std::abs(got[x].b - want[x].b) > 1)
            return ::testing::AssertionFailure()
                   << "pixel " << x << " is (" << got[x].r << ", " << got[x].g << ", " << got[x].b
                   << "), want (" << want[x].r << ", " << want[x].g << ", " << want[x].b << ")";
    return ::testing::AssertionSuccess();
}

const psd::LayerNode& named(const psd::Document& doc, const std::string& name) {
    std::vector<const psd::LayerNode*> pending;
    for (const psd::LayerNode& layer : doc.layers())
        pending.push_back(&layer);
    while (!pending.empty()) {
        const psd::LayerNode* node = pending.back();
        pending.pop_back();
        if (node->name == name)
            return *node;
        for (const psd::LayerNode& child : node->children)
            pending.push_back(&child);
    }
    throw std::runtime_error("no layer " + name);
}

constexpr uint32_t kComp = 0x8000'0007;  // past int32: stored as a negative 'long'
constexpr uint32_t kOther = 12;

// Over white: red at 0-1, which comp kComp moves 2 to the right; blue at 4,
// which it fades to 50%; green at 5, which it hides. Comp kOther hides the
// red and is never the one applied.
pb::Document threeChanges(int captured) {
    pb::Layer background = solid("Background", 0, int32_t(kWidth), kWhite);
    pb::Layer moved = solid("Moved", 0, 2, kRed);
    give(moved,
         {State{.comps = {kOther}, .shown = false}, State{.comps = {kComp, 0}, .moved = {{2, 0}}}});
    pb::Layer fadedLayer = solid("Faded", 4, 1, kBlue);
    give(fadedLayer, {State{.comps = {kComp}, .mode = "Nrml", .opacity = 50.0}});
    pb::Layer hidden = solid("Hidden", 5, 1, kGreen);
    give(hidden, {State{.comps = {kComp}, .shown = false}});
    return document({background, moved, fadedLayer, hidden},
                    {{kComp, "Changes", captured}, {kOther, "Other", 7}});
}

struct CaptureCase {
    const char* name;
    int captured;
};

class CompCaptures : public ::testing::TestWithParam<CaptureCase> {};

// A comp changes what it captured and nothing else, whatever its states hold.
TEST_P(CompCaptures, ChangeOnlyWhatTheCompKeeps) {
    const int captured = GetParam().captured;
    const bool visibility = captured & 1, position = captured & 2, appearance = captured & 4;
    Built built = open(threeChanges(captured));
    auto shown = psd::documentInComp(*built.doc, kComp);

    const Rgb red0 = position ? kWhite : kRed, red2 = position ? kRed : kWhite;
    const Rgb blue = appearance ? faded(kBlue, 50) : kBlue;
    const Rgb green = visibility ? kWhite : kGreen;
    EXPECT_TRUE(rowIs(topRow(*shown), {red0, red0, red2, red2, blue, green}));
    EXPECT_EQ(named(*shown, "Moved").left, position ? 2 : 0);
    EXPECT_EQ(named(*shown, "Moved").right, position ? 4 : 2);
    EXPECT_EQ(named(*shown, "Faded").opacity, appearance ? 128 : 255);
    EXPECT_EQ(named(*shown, "Hidden").visible, !visibility);
    // The document it came from stays as stored.
    EXPECT_TRUE(rowIs(topRow(*built.doc), {kRed, kRed, kWhite, kWhite, kBlue, kGreen}));
    EXPECT_EQ(named(*built.doc, "Moved").left, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Comps, CompCaptures,
    ::testing::Values(CaptureCase{"Nothing", 0}, CaptureCase{"VisibilityAlone", 1},
                      CaptureCase{"PositionAlone", 2}, CaptureCase{"AppearanceAlone", 4},
                      CaptureCase{"VisibilityAndPosition", 3}, CaptureCase{"All", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayerComps, ListAsStored) {
    struct Case {
        const char* name;
        std::optional<uint32_t> last;
        std::optional<uint32_t> lastApplied;
    };
    const Case cases[] = {
        {"last names a comp", kOther, kOther},
        {"last names none of them", 99, std::nullopt},
        {"no last", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Document fixture = threeChanges(7);
        fixture.resources = {
            {1065, compsResource({{kComp, "Changes", 5}, {kOther, "Other", 2}}, c.last)}};
        Built built = open(fixture);
        const psd::LayerComps& comps = psd::layerComps(*built.doc);
        ASSERT_EQ(comps.comps.size(), 2u);
        EXPECT_EQ(comps.comps[0].id, kComp);
        EXPECT_EQ(comps.comps[0].name, "Changes");
        EXPECT_EQ(comps.comps[0].comment, "of Changes");
        EXPECT_TRUE(comps.comps[0].visibility);
        EXPECT_FALSE(comps.comps[0].position);
        EXPECT_TRUE(comps.comps[0].appearance);
        EXPECT_EQ(comps.comps[1].id, kOther);
        EXPECT_FALSE(comps.comps[1].visibility);
        EXPECT_TRUE(comps.comps[1].position);
        EXPECT_EQ(comps.lastApplied, c.lastApplied);
    }
}

TEST(LayerComps, DocumentWithoutCompsListsNone) {
    pb::Document fixture;
    fixture.layers = {pb::rgbLayer("Only")};
    Built built = open(fixture);
    EXPECT_TRUE(psd::layerComps(*built.doc).comps.empty());
    EXPECT_FALSE(psd::layerComps(*built.doc).lastApplied);
    EXPECT_THROW(psd::documentInComp(*built.doc, 1), psd::Error);
}

// Ids none of the comps has, the editor's own state (0) among them, fail.
TEST(LayerComps, UnknownIdFails) {
    Built built = open(threeChanges(7));
    for (uint32_t id : {0u, 99u, kComp + 1}) {
        try {
            psd::documentInComp(*built.doc, id);
            ADD_FAILURE() << "id " << id << " accepted";
        } catch (const psd::Error& e) {
            EXPECT_NE(std::string(e.what()).find(std::to_string(id)), std::string::npos)
                << e.what();
        }
    }
}

// A layer's state for comp 0 (the editor's own) or another comp is not
// kComp's; a layer with no state for the comp keeps its stored one.
TEST(LayerComps, OnlyTheCompsOwnStatesApply) {
    pb::Layer background = solid("Background", 0, int32_t(kWidth), kWhite);
    pb::Layer others = solid("Others", 0, 2, kRed);
    give(others,
         {State{.comps = {0}, .shown = false}, State{.comps = {kOther}, .moved = {{3, 0}}}});
    pb::Layer none = solid("None", 4, 2, kBlue);
    Built built = open(document({background, others, none}, {{kComp, "A", 7}, {kOther, "B", 7}}));
    auto shown = psd::documentInComp(*built.doc, kComp);
    EXPECT_TRUE(rowIs(topRow(*shown), {kRed, kRed, kWhite, kWhite, kBlue, kBlue}));
    auto other = psd::documentInComp(*built.doc, kOther);
    // Moved under the blue layer, which lies above it.
    EXPECT_TRUE(rowIs(topRow(*other), {kWhite, kWhite, kWhite, kRed, kBlue, kBlue}));
}

// A group's own state: hidden, its layers go; faded, they fade with it; its
// offset does not move its layers again (they keep offsets of their own).
TEST(LayerComps, GroupsStates) {
    struct Case {
        const char* name;
        State group;
        std::vector<Rgb> row;
    };
    const Case cases[] = {
        {"hidden",
         State{.comps = {kComp}, .shown = false},
         {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite}},
        {"faded",
         State{.comps = {kComp}, .mode = "passThrough", .opacity = 40.0},
         {kWhite, kWhite, faded(kRed, 40), faded(kRed, 40), kWhite, kWhite}},
        {"moved",
         State{.comps = {kComp}, .moved = {{2, 0}}},
         {kWhite, kWhite, kRed, kRed, kWhite, kWhite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer inside = solid("Inside", 0, 2, kRed);
        give(inside, {State{.comps = {kComp}, .moved = {{2, 0}}}});
        pb::Layer group = pb::groupRecord("Group");
        group.blendKey = "pass";
        group.sectionBlendKey = "pass";
        give(group, {c.group});
        Built built = open(document(
            {solid("Background", 0, int32_t(kWidth), kWhite), pb::divider(), inside, group},
            {{kComp, "A", 7}}));
        auto shown = psd::documentInComp(*built.doc, kComp);
        EXPECT_TRUE(rowIs(topRow(*shown), c.row));
    }
}

// The vector mask moves with the layer, by its own offset where the state
// holds one beside the layer's; alone, that offset is the mask's place in
// the editor's first comp and moves nothing.
TEST(LayerComps, VectorMaskMoves) {
    struct Case {
        const char* name;
        std::optional<std::pair<int32_t, int32_t>> moved, maskMoved;
        std::vector<Rgb> row;
    };
    const Case cases[] = {
        {"with the layer", {{2, 0}}, std::nullopt, {kWhite, kWhite, kRed, kRed, kWhite, kWhite}},
        {"by its own offset", {{1, 0}}, {{3, 0}}, {kWhite, kWhite, kWhite, kRed, kRed, kWhite}},
        {"its offset alone", std::nullopt, {{3, 0}}, {kRed, kRed, kWhite, kWhite, kWhite, kWhite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer masked = solid("Masked", 0, int32_t(kWidth), kRed);
        masked.blocks.push_back({"vmsk", rectangleMask(0, 2)});
        give(masked, {State{.comps = {kComp}, .moved = c.moved, .maskMoved = c.maskMoved}});
        Built built = open(
            document({solid("Background", 0, int32_t(kWidth), kWhite), masked}, {{kComp, "A", 2}}));
        EXPECT_TRUE(rowIs(topRow(*built.doc), {kRed, kRed, kWhite, kWhite, kWhite, kWhite}));
        EXPECT_TRUE(rowIs(topRow(*psd::documentInComp(*built.doc, kComp)), c.row));
    }
}

// A comp's effects replace the layer's: an overlay the layer lacks is drawn,
// one the comp switches off is not, and the stored document keeps its own.
TEST(LayerComps, CompsEffectsReplaceTheLayers) {
    struct Case {
        const char* name;
        std::optional<db::Bytes> stored, comp;
        Rgb before, after;
    };
    const Case cases[] = {
        {"turned on", std::nullopt, overlayEffects(true, kGreen), kRed, kGreen},
        {"switched off", overlayEffects(true, kGreen), overlayEffects(false, kGreen), kGreen, kRed},
        {"another colour", overlayEffects(true, kGreen), overlayEffects(true, kBlue), kGreen,
         kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer = solid("Effects", 0, int32_t(kWidth), kRed);
        if (c.stored)
            layer.blocks.push_back({"lfx2", lfx2(*c.stored)});
        give(layer, {State{.comps = {kComp}, .effects = c.comp}});
        Built built = open(document({layer}, {{kComp, "A", 4}}));
        auto shown = psd::documentInComp(*built.doc, kComp);
        EXPECT_TRUE(rowIs(topRow(*built.doc), std::vector<Rgb>(kWidth, c.before)));
        EXPECT_TRUE(rowIs(topRow(*shown), std::vector<Rgb>(kWidth, c.after)));
        EXPECT_TRUE(psd::unrenderedIn(*shown, {}).empty());
    }
}

// A comp's blend mode and fill opacity: multiply over the backdrop, and a
// fill that fades the pixels.
TEST(LayerComps, CompsBlendModeAndFill) {
    pb::Layer backdrop = solid("Backdrop", 0, int32_t(kWidth), kBlue);
    pb::Layer top = solid("Top", 0, 3, kRed);
    State multiply{.comps = {kComp}, .mode = "Mltp"};
    State fill{.comps = {kOther}, .fill = 25.0};
    give(top, {multiply, fill});
    Built built = open(document({backdrop, top}, {{kComp, "A", 4}, {kOther, "B", 4}}));
    auto times = [](int s, int b) { return int(std::lround(s * b / 255.0)); };
    const Rgb product{times(kRed.r, kBlue.r), times(kRed.g, kBlue.g), times(kRed.b, kBlue.b)};
    EXPECT_TRUE(rowIs(topRow(*psd::documentInComp(*built.doc, kComp)),
                      {product, product, product, kBlue, kBlue, kBlue}));
    auto quarter = [](int s, int b) { return int(std::lround(b + (s - b) * 0.25)); };
    const Rgb mixed{quarter(kRed.r, kBlue.r), quarter(kRed.g, kBlue.g), quarter(kRed.b, kBlue.b)};
    EXPECT_TRUE(rowIs(topRow(*psd::documentInComp(*built.doc, kOther)),
                      {mixed, mixed, mixed, kBlue, kBlue, kBlue}));
}

db::Bytes nested(int depth) {
    db::Bytes inner;
    inner.header("null", 0);
    for (int i = 0; i < depth; ++i) {
        db::Bytes outer;
        outer.header("null", 1).key("deep").tag("Objc").append(inner);
        inner = outer;
    }
    return inner;
}

// Damaged states fail the comp with psd::Error naming what is wrong.
TEST(LayerComps, HostileStatesFail) {
    struct Case {
        const char* name;
        pb::Bytes block;
        const char* says;
    };
    db::Bytes notAList;
    notAList.u32(16).header("null", 1).key("layerSettings").tag("VlLs").u32(1);
    notAList.tag("Objc").header("null", 1).key("compList").tag("long").u32(kComp);
    db::Bytes deep;
    deep.u32(16).header("null", 1).key("layerSettings").tag("Objc").append(nested(40));
    db::Bytes farMove = cmls({State{.comps = {kComp}, .moved = {{1 << 30, 0}}}});
    db::Bytes unknownMode = cmls({State{.comps = {kComp}, .mode = "Frob"}});
    pb::Bytes unsigned_ = metadataBlock(cmls({State{.comps = {kComp}, .shown = false}}));
    unsigned_[4] = 'X';
    const Case cases[] = {
        {"count past the block",
         metadataBlock(cmls({State{.comps = {kComp}, .shown = false}}), 1000), "items in"},
        {"item without a signature", unsigned_, "signature"},
        {"item past the block",
         [] {
             pb::Bytes b = metadataBlock(cmls({State{.comps = {kComp}, .shown = false}}));
             pb::setBytes32(b, 16, 1 << 20);
             return b;
         }(),
         "runs past"},
        {"nested too deep", metadataBlock(deep), "nested deeper"},
        {"compList not a list", metadataBlock(notAList), "'compList' is not a list"},
        {"moved too far", metadataBlock(farMove), "moves by"},
        {"unknown blend mode", metadataBlock(unknownMode), "Frob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Layer layer = solid("Damaged", 0, 2, kRed);
        layer.blocks.push_back({"shmd", c.block});
        Built built = open(document({layer}, {{kComp, "A", 7}}));
        try {
            psd::documentInComp(*built.doc, kComp);
            ADD_FAILURE() << "accepted";
        } catch (const psd::Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
            EXPECT_NE(what.find("Damaged"), std::string::npos) << what;
        }
    }
}

TEST(LayerComps, HostileListFails) {
    struct Case {
        const char* name;
        pb::Bytes resource;
    };
    db::Bytes notAList, noId;
    notAList.u32(16).header("CompList", 1).key("list").tag("long").u32(3);
    noId.u32(16).header("CompList", 1).key("list").tag("VlLs").u32(1);
    noId.tag("Objc").header("Comp", 1).key("Nm  ").tag("TEXT").unicode(u"A");
    const pb::Bytes whole = compsResource({{kComp, "A", 7}}, kComp);
    const pb::Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
    const Case cases[] = {
        {"list not a list", notAList.data},
        {"comp without an id", noId.data},
        {"cut short", cut},
        {"list of a billion",
         [] {
             db::Bytes d;
             d.u32(16).header("CompList", 1).key("list").tag("VlLs").u32(1'000'000'000);
             return d.data;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Document fixture = threeChanges(7);
        fixture.resources = {{1065, c.resource}};
        Built built = open(fixture);
        EXPECT_THROW(psd::layerComps(*built.doc), psd::Error);
        EXPECT_THROW(psd::documentInComp(*built.doc, kComp), psd::Error);
    }
}

}  // namespace
