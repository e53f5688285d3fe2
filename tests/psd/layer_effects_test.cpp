// A layer's effects as the render holds them: by stage, lowest first, each
// kind where it stacks, several of one kind in the order they come in.
#include "psd/render/effects/effect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using psd::EffectStage;

// An effect that paints nothing and says which it is.
class Tagged final : public psd::LayerEffect {
public:
    // In tag(tag) the first name is the member and the second the parameter, so the number given
    // is the one kept.
    Tagged(EffectStage stage, int tag) : LayerEffect(stage), tag(tag) {}
    bool capture(const psd::EffectSite&) override { return true; }
    const int tag;

private:
    bool open() override { return true; }
    void close() override {}
};

// The cast down to Tagged is unchecked and holds only because these tests add nothing but Tagged
// effects. Each effect's own stage is compared as well, so one filed under the wrong stage fails
// here even if its tag looks right.
std::vector<int> tagsAt(const psd::LayerEffects& effects, EffectStage stage) {
    std::vector<int> tags;
    for (const auto& effect : effects.at(stage)) {
        EXPECT_EQ(effect->stage(), stage);
        tags.push_back(static_cast<const Tagged&>(*effect).tag);
    }
    return tags;
}

TEST(LayerEffects, HeldByStageThenWhereTheirKindStacks) {
    struct Added {
        EffectStage stage;
        // Position within the stage: lower numbers come first, and equal numbers keep the order of
        // adding.
        int stacks;
        int tag;
    };
    const Added added[] = {
        {EffectStage::OverClipped, 10, 1}, {EffectStage::Beneath, 8, 2},
        {EffectStage::Interior, 4, 3},     {EffectStage::Beneath, 0, 4},
        {EffectStage::OverInterior, 8, 5}, {EffectStage::Interior, 2, 6},
        {EffectStage::Beneath, 0, 7},      {EffectStage::OverInterior, 7, 8},
        {EffectStage::Beneath, 1, 9},      {EffectStage::OverClipped, 10, 10},
    };
    psd::LayerEffects effects;
    for (const Added& a : added)
        effects.add(std::make_unique<Tagged>(a.stage, a.tag), a.stacks);
    // Beneath receives tag 2 at 8, 4 at 0, 7 at 0 and 9 at 1. Sorted by position that is 4, 7, 9,
    // 2, with 4 before 7 because it was added first.
    EXPECT_EQ(tagsAt(effects, EffectStage::Beneath), (std::vector<int>{4, 7, 9, 2}));
    EXPECT_EQ(tagsAt(effects, EffectStage::Interior), (std::vector<int>{6, 3}));
    EXPECT_EQ(tagsAt(effects, EffectStage::OverInterior), (std::vector<int>{8, 5}));
    EXPECT_EQ(tagsAt(effects, EffectStage::OverClipped), (std::vector<int>{1, 10}));
    EXPECT_TRUE(effects.within());
    EXPECT_FALSE(effects.empty());
}

TEST(LayerEffects, WithinTheShapeOnlyWhatLiesOverItsInterior) {
    struct Case {
        const char* name;
        std::vector<EffectStage> stages;
        bool within;
    };
    const Case cases[] = {
        {"none", {}, false},
        {"beneath and over clipped layers",
         {EffectStage::Beneath, EffectStage::OverClipped},
         false},
        {"an overlay", {EffectStage::Interior}, true},
        {"a stroke inside", {EffectStage::Beneath, EffectStage::OverInterior}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psd::LayerEffects effects;
        // Tag and position are all zero here, since only the stage decides what within() answers.
        for (EffectStage stage : c.stages)
            effects.add(std::make_unique<Tagged>(stage, 0), 0);
        EXPECT_EQ(effects.within(), c.within);
        EXPECT_EQ(effects.empty(), c.stages.empty());
        // The sum over the four stages must equal the number added, which fails if an effect is
        // dropped or turns up under two stages.
        size_t held = 0;
        for (EffectStage stage : {EffectStage::Beneath, EffectStage::Interior,
                                  EffectStage::OverInterior, EffectStage::OverClipped})
            held += effects.at(stage).size();
        EXPECT_EQ(held, c.stages.size());
    }
}

}  // namespace
