/*
 * Turns a shape's own stroke settings into a Stroke and adds its sides, to be drawn over what is
 * clipped to the shape. A stroke that is switched off adds nothing. A setting that cannot be drawn
 * throws while the settings are read, before any side reaches the list of effects.
 */
#include "psd/render/effects/shape_stroke.h"

#include "psd/read/descriptor_color.h"
#include "psd/render/effects/effect_settings.h"
#include "psd/render/effects/effect_table.h"

#include <algorithm>
#include <string>
#include <variant>

namespace psd {

std::optional<Stroke> shapeStrokeFrom(const Descriptor& d) {
    if (!d.boolean("strokeEnabled", true))
        return std::nullopt;
    Stroke stroke;
    // A missing alignment means centred here, while a layer's stroke without a position stays
    // outside.
    const std::string alignment = d.enumValue("strokeStyleLineAlignment");
    if (alignment == "strokeStyleAlignInside")
        stroke.position = StrokePosition::Inside;
    else if (alignment == "strokeStyleAlignOutside")
        stroke.position = StrokePosition::Outside;
    else if (alignment.empty() || alignment == "strokeStyleAlignCenter")
        stroke.position = StrokePosition::Centre;
    else
        throw Unsupported("a shape's stroke placed '" + alignment + "'");
    const std::string mode = d.enumValue("strokeStyleBlendMode");
    stroke.mode = effectMode(mode.empty() ? "Nrml" : mode);
    if (stroke.mode == BlendMode::Dissolve)
        throw Unsupported("a dissolving shape stroke");
    // Stored in percent: 40 becomes 0.4, and 150 is held to 1.
    stroke.opacity = std::clamp(float(d.number("strokeStyleOpacity", 100)) / 100.0f, 0.0f, 1.0f);
    // An empty dash list is a solid line and passes.
    if (const auto* dashes = d.list("strokeStyleLineDashSet"); dashes && !dashes->empty())
        throw Unsupported("a dashed shape stroke");
    const Descriptor* content = d.object("strokeStyleContent");
    const Descriptor* colour = content ? content->object("Clr ") : nullptr;
    if (!colour)
        throw Unsupported("a shape's stroke in a gradient or pattern");
    descriptorColor(*colour, stroke.rgb);
    // The unit is checked apart from the number; a width stored without one is taken as pixels.
    const DescriptorValue* width = d.find("strokeStyleLineWidth");
    const auto* unit = width ? std::get_if<DescriptorUnit>(&width->value) : nullptr;
    if (unit && unit->unit != "#Pxl")
        throw Unsupported("a shape's stroke measured in '" + unit->unit + "'");
    stroke.size = d.number("strokeStyleLineWidth", 1);
    // The negated test also refuses NaN. A width of 10 is drawn, 10.5 is not.
    if (!(stroke.size > 0) || stroke.size > kMaxDrawnStroke)
        throw Unsupported("a shape's stroke this wide");
    return stroke;
}

// Both its sides over what is clipped to the shape, along its outline.
void makeShapeStroke(const EffectSettings& s, Effects& out) {
    if (const std::optional<Stroke> look = shapeStrokeFrom(s.d))
        addStrokeSides(*look, EffectStage::OverClipped, EffectStage::OverClipped,
                       StrokeSide::Follows::Outline, out);
}

}  // namespace psd
