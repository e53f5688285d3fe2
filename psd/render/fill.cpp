#include "psd/render/fill.h"

#include "psd/read/descriptor.h"
#include "psd/read/descriptor_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace psd {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

class SolidFill : public Fill {
public:
    explicit SolidFill(const float rgb[3]) : rgb_{rgb[0], rgb[1], rgb[2]} {}
    void row(int32_t, int32_t, int32_t width, float* rgba) const override {
        for (int32_t x = 0; x < width; ++x, rgba += 4) {
            std::copy(rgb_, rgb_ + 3, rgba);
            rgba[3] = 1.0f;
        }
    }

    bool opaque() const override { return true; }

private:
    float rgb_[3];
};

std::unique_ptr<Fill> parseSolid(const uint8_t* data, size_t size) {
    Descriptor d = readVersionedDescriptor(data, size);
    float rgb[3];
    descriptorColor(requireObject(d, "Clr ", "solid colour fill"), rgb);
    return std::make_unique<SolidFill>(rgb);
}

// --- Gradients ---

struct Stop {
    float location = 0;  // 0..1
    float midpoint = 0.5f;
    float value[3] = {0, 0, 0};
};

// Where between two stops the value lies, `midpoint` being where it is half way.
float throughMidpoint(float t, float midpoint) {
    midpoint = std::clamp(midpoint, 0.005f, 0.995f);
    return t < midpoint ? 0.5f * t / midpoint : 0.5f + 0.5f * (t - midpoint) / (1.0f - midpoint);
}

// At full smoothness the editor runs a cubic through the stops (Hermite,
// per channel), its slope at a stop between two others the mean of the
// spans' slopes, at an end half its span's; smoothness blends it with the
// straight ramps. Fitted on its stored gradients: two stops give a ramp half
// way between straight and smoothstep, three stops in grey a span's middle
// 9 levels below the straight one's and the next span's 4 above.
std::vector<std::array<float, 3>> slopesOf(const std::vector<Stop>& stops, int channels) {
    std::vector<std::array<float, 3>> slopes(stops.size(), std::array<float, 3>{});
    // The slope of span i (between stops i - 1 and i) per unit of position;
    // a span of no length (a hard edge) ends the curve on either side.
    auto spanSlope = [&](size_t i, int c) -> std::optional<float> {
        const float length = stops[i].location - stops[i - 1].location;
        if (!(length > 1e-6f))
            return std::nullopt;
        return (stops[i].value[c] - stops[i - 1].value[c]) / length;
    };
    for (size_t k = 0; k < stops.size(); ++k) {
        for (int c = 0; c < channels; ++c) {
            const std::optional<float> before = k > 0 ? spanSlope(k, c) : std::nullopt;
            const std::optional<float> after =
                k + 1 < stops.size() ? spanSlope(k + 1, c) : std::nullopt;
            if (before && after)
                slopes[k][size_t(c)] = 0.5f * (*before + *after);
            else if (before || after)
                slopes[k][size_t(c)] = 0.5f * (before ? *before : *after);
        }
    }
    return slopes;
}

void interpolate(const std::vector<Stop>& stops, const std::vector<std::array<float, 3>>& slopes,
                 float t, float smoothness, int channels, float* out) {
    if (t <= stops.front().location) {
        std::copy(stops.front().value, stops.front().value + channels, out);
        return;
    }
    for (size_t i = 1; i < stops.size(); ++i) {
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        if (t > b.location)
            continue;
        const float span = b.location - a.location;
        const float u = span > 0 ? throughMidpoint((t - a.location) / span, b.midpoint) : 1.0f;
        const float u2 = u * u, u3 = u2 * u;
        const float fromA = 2 * u3 - 3 * u2 + 1, fromB = 1 - fromA;
        const float slopeA = (u3 - 2 * u2 + u) * span, slopeB = (u3 - u2) * span;
        for (int c = 0; c < channels; ++c) {
            const float straight = a.value[c] + (b.value[c] - a.value[c]) * u;
            const float curved = fromA * a.value[c] + fromB * b.value[c] +
                                 slopeA * slopes[i - 1][size_t(c)] + slopeB * slopes[i][size_t(c)];
            out[c] = clamp01(straight + (curved - straight) * smoothness);
        }
        return;
    }
    std::copy(stops.back().value, stops.back().value + channels, out);
}

constexpr size_t kMaxStops = 256;

std::vector<Stop> readStops(const Descriptor& gradient, const char* key, bool colour) {
    const std::vector<DescriptorValue>* list = gradient.list(key);
    if (!list || list->empty())
        throw Error(std::string("gradient fill: no '") + key + "' stops");
    if (list->size() > kMaxStops)
        throw Error("gradient fill: " + std::to_string(list->size()) + " stops");
    std::vector<Stop> stops;
    for (const DescriptorValue& value : *list) {
        const Descriptor* d = value.asObject();
        if (!d)
            throw Error("gradient fill: a stop is not an object");
        Stop stop;
        stop.location = clamp01(float(d->number("Lctn", 0)) / 4096.0f);
        stop.midpoint = clamp01(float(d->number("Mdpn", 50)) / 100.0f);
        if (colour)
            descriptorColor(requireObject(*d, "Clr ", "gradient fill"), stop.value);
        else
            stop.value[0] = clamp01(float(d->number("Opct", 100)) / 100.0f);
        stops.push_back(stop);
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
    return stops;
}

enum class Shape { Linear, Radial, Angle, Reflected, Diamond };

Shape readShape(const std::string& type) {
    if (type == "Lnr " || type.empty())
        return Shape::Linear;
    if (type == "Rdl ")
        return Shape::Radial;
    if (type == "Angl")
        return Shape::Angle;
    if (type == "Rflc")
        return Shape::Reflected;
    if (type == "Dmnd")
        return Shape::Diamond;
    throw Unsupported("gradient type '" + type + "' is not rendered");
}

// The length of the line through the box's centre at `angle`, from edge to
// edge: the length a gradient spans at 100%.
float spanAcross(const FillBox& box, float angle) {
    const float c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    const float alongWidth =
        c > 1e-6f ? float(box.width) / c : std::numeric_limits<float>::infinity();
    const float alongHeight =
        s > 1e-6f ? float(box.height) / s : std::numeric_limits<float>::infinity();
    return std::min(alongWidth, alongHeight);
}

class GradientFill : public Fill {
public:
    static constexpr int kRampSize = 4096;

    GradientFill(const Descriptor& d, const FillBox& layer, const FillBox& canvas) {
        const Descriptor& gradient = requireObject(d, "Grad", "gradient fill");
        if (gradient.enumValue("GrdF") == "ClNs")
            throw Unsupported("noise gradients are not rendered");
        buildRamp(readStops(gradient, "Clrs", true), readStops(gradient, "Trns", false),
                  d.boolean("Rvrs", false), clamp01(float(gradient.number("Intr", 0)) / 4096.0f));
        shape_ = readShape(d.enumValue("Type"));
        // Aligned with the layer, the gradient spans what the layer shows.
        const FillBox& box =
            d.boolean("Algn", true) && layer.width > 0 && layer.height > 0 ? layer : canvas;
        const Descriptor* offset = d.object("Ofst");
        float dx = offset ? float(offset->number("Hrzn", 0)) / 100.0f : 0.0f;
        float dy = offset ? float(offset->number("Vrtc", 0)) / 100.0f : 0.0f;
        const float centerX = float(box.left) + float(box.width) * (0.5f + dx);
        const float centerY = float(box.top) + float(box.height) * (0.5f + dy);
        const float angle = float(d.number("Angl", 90)) * std::numbers::pi_v<float> / 180.0f;
        const float scale = std::max(float(d.number("Scl ", 100)) / 100.0f, 0.01f);
        const float half = std::max(spanAcross(box, angle) * scale * 0.5f, 0.5f);
        // The angle runs counter-clockwise with y down the page.
        placeEnds(centerX, centerY, half * std::cos(angle), -half * std::sin(angle));
    }

    void row(int32_t y, int32_t left, int32_t width, float* rgba) const override {
        // The editor samples a pixel at its corner, not its centre.
        const float py = float(y) - originY_;
        for (int32_t i = 0; i < width; ++i, rgba += 4) {
            const float px = float(left + i) - originX_;
            const float along = px * dirX_ + py * dirY_;
            const float across = py * dirX_ - px * dirY_;
            const float t = position(along, across);
            const int index = int(std::lround(clamp01(t) * (kRampSize - 1)));
            std::copy(&ramp_[index * 4], &ramp_[index * 4] + 4, rgba);
        }
    }

    bool opaque() const override {
        for (size_t i = 3; i < ramp_.size(); i += 4)
            if (ramp_[i] < 1.0f)
                return false;
        return true;
    }

private:
    float position(float along, float across) const {
        switch (shape_) {
        case Shape::Linear:
            return along / (2.0f * halfLength_) + 0.5f;
        case Shape::Reflected:
            return std::abs(along) / halfLength_;
        case Shape::Radial:
            return std::hypot(along, across) / halfLength_;
        case Shape::Diamond:
            return (std::abs(along) + std::abs(across)) / halfLength_;
        case Shape::Angle:
            break;
        }
        float turn = std::atan2(across, along) / (2.0f * std::numbers::pi_v<float>);
        return turn < 0 ? turn + 1.0f : turn;
    }

    // The editor puts the gradient's ends on whole pixels, rounding down: a
    // linear gradient both ends, the others the one their centre reaches out
    // to. This turns a gradient slightly off its angle on small layers.
    void placeEnds(float centerX, float centerY, float halfX, float halfY) {
        // Rounding errors must not pull an end that lies on a pixel's edge
        // down to the pixel before it.
        auto down = [](float v) { return std::floor(v + 1e-3f); };
        const float endX = down(centerX + halfX), endY = down(centerY + halfY);
        float vx = endX - centerX, vy = endY - centerY;
        originX_ = centerX;
        originY_ = centerY;
        if (shape_ == Shape::Linear) {
            const float startX = down(centerX - halfX), startY = down(centerY - halfY);
            originX_ = 0.5f * (startX + endX);
            originY_ = 0.5f * (startY + endY);
            vx = 0.5f * (endX - startX);
            vy = 0.5f * (endY - startY);
        }
        halfLength_ = std::hypot(vx, vy);
        if (halfLength_ < 0.5f) {  // too short to round
            originX_ = centerX;
            originY_ = centerY;
            vx = halfX;
            vy = halfY;
            halfLength_ = std::hypot(vx, vy);
        }
        dirX_ = vx / halfLength_;
        dirY_ = vy / halfLength_;
    }

    void buildRamp(const std::vector<Stop>& colours, const std::vector<Stop>& opacities,
                   bool reverse, float smoothness) {
        ramp_.resize(size_t(kRampSize) * 4);
        const auto colourSlopes = slopesOf(colours, 3);
        const auto opacitySlopes = slopesOf(opacities, 1);
        for (int i = 0; i < kRampSize; ++i) {
            float t = float(i) / (kRampSize - 1);
            if (reverse)
                t = 1.0f - t;
            interpolate(colours, colourSlopes, t, smoothness, 3, &ramp_[size_t(i) * 4]);
            interpolate(opacities, opacitySlopes, t, smoothness, 1, &ramp_[size_t(i) * 4 + 3]);
        }
    }

    std::vector<float> ramp_;
    Shape shape_ = Shape::Linear;
    float originX_ = 0, originY_ = 0;  // the middle of a linear gradient, else its centre
    float dirX_ = 1, dirY_ = 0;        // towards its end
    float halfLength_ = 1;
};

}  // namespace

std::unique_ptr<Fill> parseFill(const std::string& key, const uint8_t* data, size_t size,
                                const FillBox& layer, const FillBox& canvas) {
    if (key == "SoCo")
        return parseSolid(data, size);
    if (key != "GdFl")
        return nullptr;
    Descriptor d = readVersionedDescriptor(data, size);
    return gradientFill(d, layer, canvas);
}

std::unique_ptr<Fill> solidFill(const float rgb[3]) { return std::make_unique<SolidFill>(rgb); }

std::unique_ptr<Fill> gradientFill(const Descriptor& settings, const FillBox& layer,
                                   const FillBox& canvas) {
    return std::make_unique<GradientFill>(settings, layer, canvas);
}

}  // namespace psd
