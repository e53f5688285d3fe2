// Colours as descriptors store them. RGB, HSB, greyscale and Lab are converted
// plainly (Lab through D50 sRGB, without the document's profile); CMYK and the
// other models throw psd::Unsupported, which callers may treat as "render
// nothing".
#pragma once

namespace psd {

struct Descriptor;

// A colour descriptor ('RGBC', 'HSBC', 'Grsc', 'LbCl') as RGB in [0,1].
void descriptorColor(const Descriptor& color, float rgb[3]);

}  // namespace psd
