// A type layer's text and how it is set: the string, the fonts, sizes and colours of its
// runs, the alignment of its paragraphs and where it stands, read from the layer's 'TySh'
// block and the text engine's data within it. Read only when asked, layer by layer.
//
//   if (std::optional<psd::TextLayer> t = psd::textOf(doc, layer))
//       for (const psd::TextStyleRun& run : t->styles) ... run.font, run.sizePx
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psd {

class Document;
struct LayerNode;

// Each component 0..1.
struct TextColour {
    double red = 0, green = 0, blue = 0, alpha = 1;
};

// How a paragraph's lines are set; the justified ones differ in their last line.
enum class TextAlignment {
    Left,
    Right,
    Centre,
    JustifyLastLeft,
    JustifyLastRight,
    JustifyLastCentre,
    JustifyAll,
};

// A run of characters set alike. Properties the run leaves out are the document's
// default style sheet's; where that leaves them out too, the values given here.
struct TextStyleRun {
    size_t start = 0, length = 0;  // in code points of TextLayer::text; never empty
    std::string font;              // PostScript name, from the font set; "": none named
    double size = 12;              // as stored: pixels in the text's own space
    double sizePx = 12;            // size times the transform's vertical scale, hypot(yx, yy)
    // None where the colour is stored in a form other than RGB.
    std::optional<TextColour> fill = TextColour{};
    double tracking = 0;      // added between characters, in thousandths of an em
    double leading = 0;       // the distance between baselines, as size is; 0 with auto leading
    bool autoLeading = true;  // leading follows the size, not `leading`
    bool fauxBold = false;    // drawn bolder than the font is
    bool fauxItalic = false;  // slanted
    bool underline = false;
    bool strikethrough = false;
};

struct TextParagraphRun {
    size_t start = 0, length = 0;  // in code points of TextLayer::text; never empty
    TextAlignment alignment = TextAlignment::Left;
};

// Takes the text's own space to the document's: x' = xx x + yx y + tx,
// y' = xy x + yy y + ty, in pixels.
struct TextTransform {
    double xx = 1, xy = 0, yx = 0, yy = 1, tx = 0, ty = 0;
};

// The frame paragraph text is set in, in the text's own space (the transform takes it
// to the document's).
struct TextBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct TextLayer {
    // UTF-8. The editor's paragraph ends (CR) and line breaks within a paragraph (U+0003)
    // are "\n"; the paragraph end the editor keeps after the last one is left out.
    std::string text;
    TextTransform transform;
    std::optional<TextBox> box;  // none for point text, which has no frame
    // In order, apart, covering as much of `text` as the stored runs do.
    std::vector<TextStyleRun> styles;
    std::vector<TextParagraphRun> paragraphs;
};

// None for a layer that is no type layer (no 'TySh' block); throws psd::Error, with the
// reason, for a type layer whose data is damaged (runs past the end of the text, a font
// not in the font set, ...).
std::optional<TextLayer> textOf(const Document& doc, const LayerNode& layer);

// The same from the bytes of a 'TySh' block; nothing returned points into them.
TextLayer textOfTypeBlock(const uint8_t* data, size_t size);

}  // namespace psd
