// Colours a CMYK document's file gives as RGB, taken to its inks and shown
// again as the engine shows that document's pixels: the same colour, within
// the profile's rounding, whether a profile is there or not.
#include "psd/render/ink_colours.h"
#include "psd/read/document.h"
#include "psd/read/pixels.h"
#include "psd/read/records.h"
#include "tests/support/outside_corpus.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");

// The RGBA the engine shows for stored CMYK values and alpha in [0, 1].
std::vector<uint8_t> shown(const std::vector<float>& cmyka, const std::vector<uint8_t>& profile) {
    const size_t count = cmyka.size() / 5;
    std::vector<uint8_t> planes(count * 5);
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 5; ++c)
            planes[c * count + i] = uint8_t(std::lround(cmyka[i * 5 + c] * 255.0f));
    psd::PixelPlanes in;
    in.mode = psd::ColorMode::CMYK;
    in.width = uint32_t(count);
    in.height = 1;
    for (size_t c = 0; c < 4; ++c)
        in.color.push_back(planes.data() + c * count);
    in.alpha = planes.data() + 4 * count;
    psd::ColorContext context;
    context.iccProfile = &profile;
    std::vector<uint8_t> rgba(count * 4);
    psd::convertToRgba(in, context, rgba.data());
    return rgba;
}

TEST(InkColours, ColoursComeBackAsTheyWentIn) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    auto doc = psd::Document::openFile((kCorpus + "/adjustments/invert_cmyk.psd").toStdString());
    ASSERT_FALSE(doc->data().iccProfile.empty());
    // Colours well inside any press profile's gamut, one half transparent.
    const std::vector<float> rgba = {0.8f, 0.3f, 0.3f, 1.0f, 0.2f, 0.5f, 0.7f, 0.5f,
                                     0.5f, 0.5f, 0.5f, 1.0f, 0.9f, 0.9f, 0.6f, 1.0f};
    struct Case {
        const char* what;
        std::vector<uint8_t> profile;
        int tolerance;
    };
    for (const Case& c : {Case{"through the document's profile", doc->data().iccProfile, 6},
                          Case{"plainly, without a profile", {}, 1}}) {
        SCOPED_TRACE(c.what);
        const psd::InkColours inks(c.profile);
        std::vector<float> cmyka(rgba.size() / 4 * 5);
        inks.fromRgba(rgba.data(), cmyka.data(), rgba.size() / 4);
        const std::vector<uint8_t> back = shown(cmyka, c.profile);
        for (size_t i = 0; i < rgba.size(); ++i)
            EXPECT_LE(std::abs(int(back[i]) - int(std::lround(rgba[i] * 255.0f))), c.tolerance)
                << "sample " << i;
    }
}

}  // namespace
