#include "psd/render/adjustment.h"
#include "psd/render/spline_table.h"

#include "psd/read/content_keys.h"

#include "psd/big_endian.h"
#include "psd/read/descriptor.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace psd {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A function of one channel sampled finely enough that interpolating it stays well
// within one 8-bit level.
class ToneTable {
public:
    static constexpr int kSteps = 1024;

    explicit ToneTable(const std::function<float(float)>& f) {
        for (int i = 0; i <= kSteps; ++i)
            values_[i] = clamp01(f(float(i) / kSteps));
    }

    float operator()(float x) const {
        float position = clamp01(x) * kSteps;
        int i = std::min(int(position), kSteps - 1);
        float t = position - float(i);
        return values_[i] + (values_[i + 1] - values_[i]) * t;
    }

private:
    std::array<float, kSteps + 1> values_;
};

// Adjustments that map each channel on its own: red, green and blue, or a
// CMYK document's four inks.
class ChannelTables : public Adjustment {
public:
    // f(channel, value): channel 0..2 is red, green, blue, or 0..3 cyan,
    // magenta, yellow and black, as stored (1: no ink).
    explicit ChannelTables(const std::function<float(int, float)>& f, int channels = 3) {
        for (int c = 0; c < channels; ++c)
            tables_.emplace_back([&](float x) { return f(c, x); });
    }

    void apply(float* rgb, size_t count) const override { applyEach(rgb, count, 3); }
    bool worksOnInks() const override { return tables_.size() >= 4; }
    void applyInks(float* cmyk, size_t count) const override { applyEach(cmyk, count, 4); }

private:
    void applyEach(float* pixels, size_t count, size_t channels) const {
        if (tables_.size() < channels)
            return;
        for (size_t i = 0; i < count; ++i, pixels += channels)
            for (size_t c = 0; c < channels; ++c)
                pixels[c] = tables_[c](pixels[c]);
    }

    std::vector<ToneTable> tables_;
};

int channelsOf(const AdjustedDocument& document) {
    return document.mode == ColorMode::CMYK ? 4 : 3;
}

// Rec. 601 weights: what the editor's threshold and greyscale conversions use.
float luminance(const float* rgb) { return 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]; }

// --- Levels ---

struct LevelRecord {
    float inFloor = 0, inCeiling = 255, outFloor = 0, outCeiling = 255, gamma = 1;
};

LevelRecord readLevelRecord(ByteReader& in) {
    LevelRecord r;
    uint16_t v[5];
    for (uint16_t& x : v)
        x = in.u16();
    for (int i = 0; i < 4; ++i)
        if (v[i] > 255)
            in.fail("level " + std::to_string(v[i]) + " past 255");
    if (v[4] < 1 || v[4] > 999)
        in.fail("gamma " + std::to_string(v[4]) + " outside 1..999");
    r.inFloor = v[0];
    r.inCeiling = v[1];
    r.outFloor = v[2];
    r.outCeiling = v[3];
    r.gamma = v[4] / 100.0f;
    return r;
}

float applyLevels(const LevelRecord& r, float x) {
    float in = x * 255.0f;
    float v = r.inCeiling > r.inFloor ? (in - r.inFloor) / (r.inCeiling - r.inFloor)
                                      : (in >= r.inCeiling ? 1.0f : 0.0f);
    v = std::pow(clamp01(v), 1.0f / r.gamma);
    return (r.outFloor + v * (r.outCeiling - r.outFloor)) / 255.0f;
}

// The per-channel record (after the composite's) that adjusts red, green or blue: a
// one-channel document keeps its grey in the first, which adjusts all three.
int channelRecord(const AdjustedDocument& document, int c) {
    const bool oneChannel =
        document.mode == ColorMode::Grayscale || document.mode == ColorMode::Duotone;
    return oneChannel ? 1 : c + 1;
}

std::unique_ptr<Adjustment> parseLevels(ByteReader& in, const AdjustedDocument& document) {
    uint16_t version = in.u16();
    if (version != 2)
        in.fail("version " + std::to_string(version));
    // Records: the composite, then the document's channels; the rest serve other modes.
    std::array<LevelRecord, 5> records;
    for (LevelRecord& r : records)
        r = readLevelRecord(in);
    return std::make_unique<ChannelTables>(
        [&](int c, float x) {
            return applyLevels(records[0],
                               applyLevels(records[size_t(channelRecord(document, c))], x));
        },
        channelsOf(document));
}

// --- Curves ---

using CurvePoints = std::vector<std::pair<float, float>>;  // input, output in 0..255

float lookup256(const std::array<float, 256>& table, float x) {
    float position = clamp01(x) * 255.0f;
    int i = std::min(int(position), 254);
    float t = position - float(i);
    return (table[i] + (table[i + 1] - table[i]) * t) / 255.0f;
}

CurvePoints readCurvePoints(ByteReader& in) {
    uint16_t count = in.u16();
    if (count < 2 || count > 19)
        in.fail(std::to_string(count) + " curve points, expected 2..19");
    CurvePoints points(count);
    for (auto& [input, output] : points) {
        output = in.u16();
        input = in.u16();
        if (input > 255 || output > 255)
            in.fail("curve point past 255");
    }
    return points;
}

std::array<float, 256> identityTable() {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = float(i);
    return table;
}

std::unique_ptr<Adjustment> parseCurves(ByteReader& in, const AdjustedDocument& document) {
    bool isMap = in.u8() != 0;
    uint16_t version = in.u16();
    if (version != 1 && version != 4)
        in.fail("version " + std::to_string(version));
    uint32_t channels = in.u32();
    // Tables: the composite, then the document's channels.
    std::array<std::array<float, 256>, 5> tables;
    tables.fill(identityTable());
    for (int channel = 0; channel < 32; ++channel) {
        if (!(channels & (1u << channel)))
            continue;
        std::array<float, 256> table{};
        if (isMap) {
            for (float& v : table)
                v = in.u8();
        } else {
            table = splineTable(readCurvePoints(in));
        }
        if (channel < 5)
            tables[size_t(channel)] = table;
    }
    return std::make_unique<ChannelTables>(
        [&](int c, float x) {
            return lookup256(tables[0], lookup256(tables[size_t(channelRecord(document, c))], x));
        },
        channelsOf(document));
}

// --- Brightness and contrast ---

// The editor's first algorithm: a straight line through the mean, shifted.
float legacyBrightnessContrast(float brightness, float contrast, float mean, float x) {
    float slope = contrast >= 0 ? 1.0f / std::max(1.0f - contrast / 100.0f, 1.0f / 255.0f)
                                : 1.0f + contrast / 100.0f;
    // Lowering contrast pulls towards the mean first and then shifts; raising it shifts first, so
    // the brightened values are the ones spread apart.
    float v = x * 255.0f;
    if (contrast < 0)
        return ((v - mean) * slope + mean + brightness) / 255.0f;
    return ((v + brightness - mean) * slope + mean) / 255.0f;
}

std::unique_ptr<Adjustment> legacyBrightnessContrast(float brightness, float contrast, float mean) {
    return std::make_unique<ChannelTables>(
        [=](int, float x) { return legacyBrightnessContrast(brightness, contrast, mean, x); }, 4);
}

std::unique_ptr<Adjustment> parseLegacyBrightness(ByteReader& in) {
    float brightness = in.i16();
    float contrast = in.i16();
    float mean = in.i16();
    if (std::abs(brightness) > 150 || std::abs(contrast) > 100 || mean < 0 || mean > 255)
        in.fail("values out of range");
    return legacyBrightnessContrast(brightness, contrast, mean);
}

std::unique_ptr<Adjustment> parseBrightnessDescriptor(const uint8_t* data, size_t size) {
    Descriptor d = readVersionedDescriptor(data, size);
    float brightness = std::clamp(float(d.number("Brgh", 0)), -150.0f, 150.0f);
    float contrast = std::clamp(float(d.number("Cntr", 0)), -100.0f, 100.0f);
    float mean = std::clamp(float(d.number("means", 127)), 0.0f, 255.0f);
    if (d.boolean("useLegacy", false))
        return legacyBrightnessContrast(brightness, contrast, mean);
    // The current algorithm at rest, as the editor adds the layer, changes nothing.
    if (brightness == 0 && contrast == 0)
        return std::make_unique<ChannelTables>([](int, float x) { return x; }, 4);
    throw Unsupported("brightness/contrast: only the legacy algorithm is rendered");
}

// --- Simple tone functions ---

// Each channel falls into one of n equal parts of the document's integer steps,
// and takes that part's level: a step function, so no table that interpolates.
class Posterize : public Adjustment {
public:
    Posterize(float levels, float steps) : levels_(levels), steps_(steps) {}
    void apply(float* rgb, size_t count) const override { cut(rgb, count * 3); }
    bool worksOnInks() const override { return true; }
    void applyInks(float* cmyk, size_t count) const override { cut(cmyk, count * 4); }

private:
    void cut(float* values, size_t count) const {
        for (size_t i = 0; i < count; ++i) {
            const float step = std::floor(clamp01(values[i]) * steps_ * levels_ / (steps_ + 1.0f));
            values[i] = std::min(step, levels_ - 1.0f) / (levels_ - 1.0f);
        }
    }

    float levels_, steps_;
};

std::unique_ptr<Adjustment> parsePosterize(ByteReader& in, const AdjustedDocument& document) {
    uint16_t levels = in.u16();
    if (levels < 2 || levels > 255)
        in.fail(std::to_string(levels) + " levels, expected 2..255");
    return std::make_unique<Posterize>(float(levels), document.depth == 16 ? 65535.0f : 255.0f);
}

class Threshold : public Adjustment {
public:
    explicit Threshold(float level) : level_(level) {}
    void apply(float* rgb, size_t count) const override {
        for (size_t i = 0; i < count; ++i, rgb += 3) {
            float v = luminance(rgb) * 255.0f + 0.5f >= level_ ? 1.0f : 0.0f;
            rgb[0] = rgb[1] = rgb[2] = v;
        }
    }
    // In CMYK the colour is weighed as it shows plainly, and what falls
    // below the level takes black ink alone.
    bool worksOnInks() const override { return true; }
    void applyInks(float* cmyk, size_t count) const override {
        for (size_t i = 0; i < count; ++i, cmyk += 4) {
            const float shown[3] = {cmyk[0] * cmyk[3], cmyk[1] * cmyk[3], cmyk[2] * cmyk[3]};
            const bool light = luminance(shown) * 255.0f + 0.5f >= level_;
            cmyk[0] = cmyk[1] = cmyk[2] = 1.0f;
            cmyk[3] = light ? 1.0f : 0.0f;
        }
    }

private:
    float level_;
};

std::unique_ptr<Adjustment> parseThreshold(ByteReader& in) {
    uint16_t level = in.u16();
    if (level < 1 || level > 255)
        in.fail("threshold " + std::to_string(level) + ", expected 1..255");
    return std::make_unique<Threshold>(float(level));
}

float float32(ByteReader& in) { return std::bit_cast<float>(in.u32()); }

// A grey profile's tone curve from device values to linear light, with its inverse;
// empty when the profile is missing, unreadable or not grey.
class GreyToneCurve {
public:
    explicit GreyToneCurve(const std::vector<uint8_t>* icc) {
        if (!icc || icc->empty())
            return;
        cmsHPROFILE profile = cmsOpenProfileFromMem(icc->data(), cmsUInt32Number(icc->size()));
        if (!profile)
            return;
        if (cmsGetColorSpace(profile) == cmsSigGrayData) {
            // The tag belongs to the profile; the copies below outlive it.
            if (auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag)))
                if (cmsToneCurve* inverse = cmsReverseToneCurve(trc)) {
                    forward_ = cmsDupToneCurve(trc);
                    inverse_ = inverse;
                }
        }
        cmsCloseProfile(profile);
    }
    ~GreyToneCurve() {
        if (forward_)
            cmsFreeToneCurve(forward_);
        if (inverse_)
            cmsFreeToneCurve(inverse_);
    }
    GreyToneCurve(const GreyToneCurve&) = delete;
    GreyToneCurve& operator=(const GreyToneCurve&) = delete;

    bool empty() const { return !forward_ || !inverse_; }
    float toLinear(float x) const { return cmsEvalToneCurveFloat(forward_, x); }
    float fromLinear(float y) const { return cmsEvalToneCurveFloat(inverse_, y); }

private:
    cmsToneCurve* forward_ = nullptr;
    cmsToneCurve* inverse_ = nullptr;
};

std::unique_ptr<Adjustment> parseExposure(ByteReader& in, const AdjustedDocument& document) {
    in.u16();  // version
    float exposure = float32(in);
    float offset = float32(in);
    float gamma = float32(in);
    if (!std::isfinite(exposure) || !std::isfinite(offset) || !(gamma > 0.0f) ||
        std::abs(exposure) > 20.0f || std::abs(offset) > 1.0f || gamma > 10.0f)
        in.fail("values out of range");
    float scale = std::exp2(exposure);
    // The editor works in linear light: a grey document's reached through its profile's
    // tone curve, other 8- and 16-bit data through a 2.2 power.
    const bool grey = document.mode == ColorMode::Grayscale;
    if (const GreyToneCurve curve(grey ? document.iccProfile : nullptr); !curve.empty())
        return std::make_unique<ChannelTables>([&](int, float x) {
            float linear = std::max(curve.toLinear(x) * scale + offset, 0.0f);
            return curve.fromLinear(std::min(std::pow(linear, 1.0f / gamma), 1.0f));
        });
    return std::make_unique<ChannelTables>([=](int, float x) {
        float linear = std::pow(x, 2.2f) * scale + offset;
        return std::pow(std::max(linear, 0.0f), 1.0f / (gamma * 2.2f));
    });
}

std::unique_ptr<Adjustment> invert() {
    return std::make_unique<ChannelTables>([](int, float x) { return 1.0f - x; }, 4);
}

using Parser = std::unique_ptr<Adjustment> (*)(ByteReader&, const AdjustedDocument&);

// A parser whose adjustment is the same in every document.
template <std::unique_ptr<Adjustment> (*parse)(ByteReader&)>
std::unique_ptr<Adjustment> anyDocument(ByteReader& in, const AdjustedDocument&) {
    return parse(in);
}

}  // namespace

std::unique_ptr<Adjustment> parseHueSaturation(ByteReader& in);

std::unique_ptr<Adjustment> parseAdjustment(const std::string& key, const uint8_t* data,
                                            size_t size, const AdjustedDocument& document) {
    if (key == "nvrt")
        return invert();
    if (key == "CgEd")
        return parseBrightnessDescriptor(data, size);
    static constexpr std::pair<const char*, Parser> kParsers[] = {
        {"levl", parseLevels},
        {"curv", parseCurves},
        {"post", parsePosterize},
        {"brit", anyDocument<parseLegacyBrightness>},
        {"thrs", anyDocument<parseThreshold>},
        {"expA", parseExposure},
        {"hue2", anyDocument<parseHueSaturation>},
    };
    for (const auto& [k, parse] : kParsers) {
        if (key != k)
            continue;
        std::string section = adjustmentName(key) + " adjustment";
        ByteReader in(data, size, section.c_str());
        return parse(in, document);
    }
    return nullptr;
}

std::string adjustmentName(const std::string& key) {
    const ContentKey* known = contentKeyOf(key);
    return known ? known->name : std::string();
}

}  // namespace psd
