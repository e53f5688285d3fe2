#pragma once

// Type layers' 'TySh' blocks put together field by field, their text engine data written
// as markup the way the editor writes it, for the reader's tests and the fuzzer's seeds.
//
//   type_block::Text t;
//   t.stored = u"Hello\r";
//   t.styles = {{6, "/Font 0 /FontSize 24.0"}};
//   layer.blocks = {{"TySh", type_block::block(type_block::engineData(t))}};

#include "tests/support/psd_builder.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace type_block {

using psd_builder::Bytes;

// A markup string: a byte-order mark and UTF-16, with the bytes the markup gives a
// meaning ( '(', ')', '\' ) escaped.
inline std::string string(const std::u16string& text) {
    std::string out = "(\xFE\xFF";
    auto put = [&out](std::uint8_t byte) {
        if (byte == '(' || byte == ')' || byte == '\\')
            out += '\\';
        out += char(byte);
    };
    for (char16_t unit : text) {
        put(std::uint8_t(unit >> 8));
        put(std::uint8_t(unit & 0xFF));
    }
    return out + ")";
}

// A run of the text: its length in UTF-16 units and the markup of its properties.
struct Run {
    std::size_t units = 0;
    std::string properties;
};

struct Text {
    std::u16string stored = u"Text\r";  // as the engine keeps it, its last paragraph end too
    std::vector<std::string> fonts = {"ArialMT", "MyriadPro-Regular"};
    // The document's default style sheet and paragraph sheet.
    std::string defaultStyle =
        "/Font 1 /FontSize 12.0 /FauxBold false /AutoLeading true /Leading 0.0 /Tracking 0 "
        "/FillColor << /Type 1 /Values [ 1.0 0.0 0.0 0.0 ] >>";
    std::string defaultParagraph = "/Justification 0 /FirstLineIndent 0.0";
    std::vector<Run> styles = {{5, "/Font 0 /FontSize 24.0"}};
    std::vector<Run> paragraphs = {{5, "/Justification 0"}};
    // The first shape's 'Photoshop' cookie: 0 is point text, 1 paragraph text in a box.
    std::string shape = "/ShapeType 0 /PointBase [ 0.0 0.0 ]";
};

inline std::string runs(const std::vector<Run>& runs, const char* sheet, const char* data) {
    std::string array = "[", lengths = "[";
    for (const Run& run : runs) {
        array +=
            "\n<< /" + std::string(sheet) + " << /" + data + " << " + run.properties + " >> >> >>";
        lengths += " " + std::to_string(run.units);
    }
    return "<< /RunArray " + array + " ] /RunLengthArray " + lengths + " ] /IsJoinable 1 >>";
}

inline std::string engineData(const Text& t) {
    std::string fonts;
    for (const std::string& font : t.fonts) {
        std::u16string name(font.begin(), font.end());
        fonts += "<< /Name " + string(name) + " /Script 0 /FontType 0 /Synthetic 0 >>\n";
    }
    return "\n\n<<\n\t/EngineDict\n\t<<\n\t\t/Editor << /Text " + string(t.stored) +
           " >>\n\t\t/ParagraphRun " + runs(t.paragraphs, "ParagraphSheet", "Properties") +
           "\n\t\t/StyleRun " + runs(t.styles, "StyleSheet", "StyleSheetData") +
           "\n\t\t/Rendered << /Version 1 /Shapes << /WritingDirection 0 /Children [ << "
           "/ShapeType 0 /Cookie << /Photoshop << " +
           t.shape + " >> >> >> ] >> >>\n\t>>\n\t/ResourceDict\n\t<<\n\t\t/FontSet [ " + fonts +
           "]\n\t\t/ParagraphSheetSet [ << /Name " + string(u"Normal RGB") +
           " /DefaultStyleSheet 0 /Properties << " + t.defaultParagraph +
           " >> >> ]\n\t\t/StyleSheetSet [ << /Name " + string(u"Normal RGB") +
           " /StyleSheetData << " + t.defaultStyle +
           " >> >> ]\n\t\t/TheNormalStyleSheet 0\n\t\t/TheNormalParagraphSheet 0\n\t>>\n>>";
}

// xx, xy, yx, yy, tx, ty.
struct Transform {
    double xx = 1, xy = 0, yx = 0, yy = 1, tx = 0, ty = 0;
};

inline void putDouble(Bytes& out, double v) {
    psd_builder::put64(out, std::bit_cast<std::uint64_t>(v));
}

inline void putUnicode(Bytes& out, const std::u16string& text) {
    psd_builder::put32(out, std::uint32_t(text.size()));
    for (char16_t unit : text)
        psd_builder::put16(out, unit);
}

inline void putKey(Bytes& out, const char* four) {
    psd_builder::put32(out, 0);
    psd_builder::putText(out, four);
}

// The whole block: the transform, the text descriptor with the plain text and the engine
// data, an empty warp and the bounds.
inline Bytes block(const std::string& engine, const Transform& t = {},
                   const std::u16string& plain = u"Text") {
    using namespace psd_builder;
    Bytes out;
    put16(out, 1);
    for (double v : {t.xx, t.xy, t.yx, t.yy, t.tx, t.ty})
        putDouble(out, v);
    put16(out, 50);
    put32(out, 16);
    putUnicode(out, u"");
    putKey(out, "TxLr");
    put32(out, 2);
    putKey(out, "Txt ");
    putText(out, "TEXT");
    putUnicode(out, plain);
    psd_builder::put32(out, 10);
    putText(out, "EngineData");
    putText(out, "tdta");
    put32(out, std::uint32_t(engine.size()));
    putText(out, engine);
    put16(out, 1);  // warp
    put32(out, 16);
    putUnicode(out, u"");
    putKey(out, "warp");
    put32(out, 0);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    return out;
}

}  // namespace type_block
