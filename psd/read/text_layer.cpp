/*
 * Builds a TextLayer from a type block: the transform first, then a descriptor whose raw engine
 * data holds the text and its style and paragraph runs. The text is converted once, into a form
 * that also maps stored UTF-16 units to code points, and both kinds of run are placed through that
 * map. A run's properties are looked up in its own sheet, then in the document's default sheet,
 * then in a fixed fallback. The transform must be filled in before the engine data is read, since
 * pixel sizes come from it.
 */
#include "psd/read/text_layer.h"

#include "psd/big_endian.h"
#include "psd/read/descriptor.h"
#include "psd/read/document.h"
#include "psd/read/engine_data.h"
#include "psd/read/records.h"
#include "psd/text_encoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

namespace psd {
namespace {

[[noreturn]] void fail(const std::string& problem) { throw Error("type layer: " + problem); }

// %.6g keeps numbers short in messages, 3 as "3" and 1.5 as "1.5", where std::to_string would
// write 3.000000.
std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// The engine's text as returned, and where each of its UTF-16 units falls in it.
struct StoredText {
    std::string text;
    size_t points = 0;  // code points of `text`
    // The code points begun before each unit of the stored text, and after its last: a
    // run's end between the halves of a surrogate pair keeps the pair.
    std::vector<size_t> pointAtUnit;

    // The map has one entry more than there are units, which storedText ensures even for empty
    // text; a default-made StoredText has none and must not be asked.
    size_t units() const { return pointAtUnit.size() - 1; }
};

// Walks the text by code point. For an a, an emoji above U+FFFF and a b, pointAtUnit becomes 0, 1,
// 2, 2, 3: the emoji's second half already maps to the point after it, so a run ending between the
// halves takes the whole emoji and the next starts at b.
StoredText storedText(const std::string& utf8, bool endsInParagraphEnd) {
    StoredText out;
    out.text.reserve(utf8.size());
    out.pointAtUnit.reserve(utf8.size() + 1);
    size_t count = 0;
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Step step = decodeUtf8(utf8, i);
        out.pointAtUnit.push_back(count);
        if (step.codePoint >= 0x10000)
            out.pointAtUnit.push_back(count + 1);
        ++count;
        // Either code becomes a single '\n', so the count of code points, and with it the run
        // positions, is unchanged.
        if (step.codePoint == '\r' || step.codePoint == 0x03)
            out.text += '\n';
        else
            out.text.append(utf8, i, step.length);
        i += step.length;
    }
    out.pointAtUnit.push_back(count);
    out.points = count;
    // The final paragraph end leaves the text and points but stays in pointAtUnit, because stored
    // run lengths count it. "Hi\r" ends as 2 points with a map of 0, 1, 2, 3.
    if (endsInParagraphEnd && !utf8.empty() && utf8.back() == '\r') {
        out.text.pop_back();
        --out.points;
    }
    return out;
}

struct Range {
    size_t start = 0, length = 0;
};

// Stored run lengths count UTF-16 units of the stored text, its last paragraph end too.
std::vector<Range> runRanges(const EngineValue& run, const StoredText& text, const char* what,
                             const EngineValue*& runs) {
    // Handed back so that the caller can pair runs->items[i] with the range at i; the equal sizes
    // checked below make that indexing valid.
    runs = run.find("RunArray");
    const EngineValue* lengths = run.find("RunLengthArray");
    if (!runs || !runs->isArray() || !lengths || !lengths->isArray())
        fail(std::string(what) + " runs without their lengths");
    if (lengths->items.size() != runs->items.size())
        fail(std::to_string(lengths->items.size()) + " " + what + " run lengths for " +
             std::to_string(runs->items.size()) + " runs");
    std::vector<Range> ranges;
    ranges.reserve(runs->items.size());
    size_t unit = 0;
    for (const EngineValue& length : lengths->items) {
        // Lengths are stored as doubles. NaN fails the floor comparison and infinity the check
        // after it, so the cast to size_t further down gets a whole number that fits the text.
        const double units = length.number;
        if (!length.isNumber() || units < 0 || units != std::floor(units))
            fail(std::string(what) + " run length is not a whole number");
        if (units > double(text.units() - unit))
            fail(std::string(what) + " run past the end of the text (" +
                 std::to_string(text.units()) + " units)");
        const size_t end = unit + size_t(units);
        // Clamped to points, since the last paragraph end is no longer in the text. For "Hi\r", a
        // run of 3 units gives points 0 to 2; runs of 2 and 1 give 0 to 2 and an empty range at 2,
        // which the callers skip.
        const size_t from = std::min(text.pointAtUnit[unit], text.points);
        const size_t to = std::min(text.pointAtUnit[end], text.points);
        ranges.push_back({from, to - from});
        unit = end;
    }
    return ranges;
}

// A run's own properties over the defaults it leaves the rest to.
class Sheet {
public:
    // Either pointer may be null. Both are borrowed, so the parsed engine data must outlive the
    // Sheet.
    Sheet(const EngineValue* own, const EngineValue* defaults) : own_(own), defaults_(defaults) {}

    const EngineValue* find(const char* key) const {
        // The run's own value wins even when it has the wrong type: number() and flag() then throw
        // instead of turning to the default.
        const EngineValue* v = own_ ? own_->find(key) : nullptr;
        return v ? v : defaults_ ? defaults_->find(key) : nullptr;
    }
    double number(const char* key, double fallback) const {
        const EngineValue* v = find(key);
        if (!v)
            return fallback;
        if (!v->isNumber())
            fail(std::string("'") + key + "' is not a number");
        return v->number;
    }
    bool flag(const char* key, bool fallback) const {
        const EngineValue* v = find(key);
        if (!v)
            return fallback;
        if (v->kind != EngineValue::Kind::Bool)
            fail(std::string("'") + key + "' is not true or false");
        return v->boolean;
    }

private:
    const EngineValue* own_;
    const EngineValue* defaults_;
};

// Turns a value of the wrong type into a missing one, for parts that may be left out.
const EngineValue* dictOrNull(const EngineValue* v) { return v && v->isDict() ? v : nullptr; }

// The item at a stored index into an array of dictionaries.
const EngineValue& itemAt(const EngineValue& array, double index, const char* what) {
    // Checked before the cast, as a negative, fractional or NaN index has no valid position. With
    // 3 items, 2 passes and 3 throws.
    if (index < 0 || index != std::floor(index) || index >= double(array.items.size()))
        fail(std::string(what) + " " + numberText(index) + " not among " +
             std::to_string(array.items.size()));
    const EngineValue& item = array.items[size_t(index)];
    if (!item.isDict())
        fail(std::string(what) + " is not a dictionary");
    return item;
}

// The sheet the resources name as the document's default: its dictionary under `inner`.
const EngineValue* defaultSheet(const EngineValue* resources, const char* set, const char* which,
                                const char* inner) {
    const EngineValue* sheets = resources ? resources->find(set) : nullptr;
    if (!sheets || !sheets->isArray())
        return nullptr;
    const EngineValue* index = resources->find(which);
    // A missing index means the first sheet; one that is stored but out of range throws in itemAt.
    // An empty array returns null before that call, where even index 0 would throw.
    const double i = index && index->isNumber() ? index->number : 0;
    if (sheets->items.empty())
        return nullptr;
    return dictOrNull(itemAt(*sheets, i, which).find(inner));
}

std::optional<TextColour> colourOf(const EngineValue& colour) {
    if (!colour.isDict())
        fail("a colour is not a dictionary");
    // Another colour type or count of values gives no colour, while a value that is not a number
    // inside a type 1 colour throws.
    const EngineValue* type = colour.find("Type");
    const EngineValue* values = colour.find("Values");
    // Type 1 is alpha, red, green, blue.
    if (!type || !type->isNumber() || type->number != 1 || !values || !values->isArray() ||
        values->items.size() != 4)
        return std::nullopt;
    double v[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!values->items[i].isNumber())
            fail("a colour value is not a number");
        v[i] = std::clamp(values->items[i].number, 0.0, 1.0);
    }
    // Alpha moves from first to last: stored 1, 0.5, 0, 0 goes in as 0.5, 0, 0, 1.
    return TextColour{v[1], v[2], v[3], v[0]};
}

std::string fontName(const Sheet& sheet, const EngineValue* fontSet) {
    // No font in either sheet is allowed and gives an empty name; an index that is present must
    // lead to a font with a name.
    if (!sheet.find("Font"))
        return {};
    const double index = sheet.number("Font", 0);
    if (!fontSet || !fontSet->isArray())
        fail("a font named without a font set");
    const EngineValue* name = itemAt(*fontSet, index, "font").find("Name");
    if (!name || name->kind != EngineValue::Kind::String)
        fail("a font without its name");
    return name->text;
}

// The initial values of TextStyleRun's members serve as the fallbacks, so each is passed in before
// it is overwritten.
TextStyleRun styleOf(const Sheet& sheet, const EngineValue* fontSet, double verticalScale) {
    TextStyleRun style;
    style.font = fontName(sheet, fontSet);
    style.size = sheet.number("FontSize", style.size);
    // At a vertical scale of 2, a size of 12 gives 24 pixels.
    style.sizePx = style.size * verticalScale;
    if (const EngineValue* fill = sheet.find("FillColor"))
        style.fill = colourOf(*fill);
    style.tracking = sheet.number("Tracking", style.tracking);
    style.autoLeading = sheet.flag("AutoLeading", style.autoLeading);
    // A stored Leading is ignored while auto leading is on, so that flag has to be read first.
    style.leading = style.autoLeading ? 0 : sheet.number("Leading", style.leading);
    style.fauxBold = sheet.flag("FauxBold", style.fauxBold);
    style.fauxItalic = sheet.flag("FauxItalic", style.fauxItalic);
    style.underline = sheet.flag("Underline", style.underline);
    style.strikethrough = sheet.flag("Strikethrough", style.strikethrough);
    return style;
}

TextAlignment alignmentOf(double justification) {
    constexpr TextAlignment kStored[] = {
        TextAlignment::Left,
        TextAlignment::Right,
        TextAlignment::Centre,
        TextAlignment::JustifyLastLeft,
        TextAlignment::JustifyLastRight,
        TextAlignment::JustifyLastCentre,
        TextAlignment::JustifyAll,
    };
    // The position in kStored is the stored number: 2 gives Centre. Values such as 7, -1 or 1.5
    // match none and fall to Left.
    for (size_t i = 0; i < std::size(kStored); ++i)
        if (justification == double(i))
            return kStored[i];
    return TextAlignment::Left;  // a way of setting lines this reader does not know
}

const EngineValue& runDict(const EngineValue& run, const char* what) {
    if (!run.isDict())
        fail(std::string(what) + " run is not a dictionary");
    return run;
}

void readStyles(const EngineValue& styleRun, const StoredText& text, const EngineValue* resources,
                double verticalScale, TextLayer& out) {
    const EngineValue* runs = nullptr;
    const std::vector<Range> ranges = runRanges(styleRun, text, "style", runs);
    const EngineValue* defaults =
        defaultSheet(resources, "StyleSheetSet", "TheNormalStyleSheet", "StyleSheetData");
    const EngineValue* fontSet = resources ? resources->find("FontSet") : nullptr;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const EngineValue& run = runDict(runs->items[i], "style");
        // Also drops a run that held only the final paragraph end. The type check comes before, so
        // an empty run that is not a dictionary still throws.
        if (ranges[i].length == 0)
            continue;
        const EngineValue* own = dictOrNull(run.at({"StyleSheet", "StyleSheetData"}));
        TextStyleRun style = styleOf(Sheet(own, defaults), fontSet, verticalScale);
        style.start = ranges[i].start;
        style.length = ranges[i].length;
        out.styles.push_back(std::move(style));
    }
}

void readParagraphs(const EngineValue& paragraphRun, const StoredText& text,
                    const EngineValue* resources, TextLayer& out) {
    const EngineValue* runs = nullptr;
    const std::vector<Range> ranges = runRanges(paragraphRun, text, "paragraph", runs);
    const EngineValue* defaults =
        defaultSheet(resources, "ParagraphSheetSet", "TheNormalParagraphSheet", "Properties");
    for (size_t i = 0; i < ranges.size(); ++i) {
        const EngineValue& run = runDict(runs->items[i], "paragraph");
        if (ranges[i].length == 0)
            continue;
        // Justification missing from both sheets counts as 0, which is Left.
        const Sheet sheet(dictOrNull(run.at({"ParagraphSheet", "Properties"})), defaults);
        out.paragraphs.push_back(
            {ranges[i].start, ranges[i].length, alignmentOf(sheet.number("Justification", 0))});
    }
}

// Paragraph text is set in a frame; point text (shape type 0) has none.
std::optional<TextBox> boxOf(const EngineValue& engineDict) {
    const EngineValue* shapes = engineDict.at({"Rendered", "Shapes", "Children"});
    if (!shapes || !shapes->isArray() || shapes->items.empty())
        return std::nullopt;
    // Only the first shape is looked at.
    const EngineValue* shape = shapes->items[0].at({"Cookie", "Photoshop"});
    const EngineValue* type = shape ? shape->find("ShapeType") : nullptr;
    if (!type || !type->isNumber() || type->number != 1)
        return std::nullopt;
    // From here the text is known to have a frame, so bad bounds throw instead of giving no box.
    const EngineValue* bounds = shape->find("BoxBounds");
    if (!bounds || !bounds->isArray() || bounds->items.size() != 4 ||
        !std::all_of(bounds->items.begin(), bounds->items.end(),
                     [](const EngineValue& v) { return v.isNumber(); }))
        fail("paragraph text without the bounds of its frame");
    return TextBox{bounds->items[0].number, bounds->items[1].number, bounds->items[2].number,
                   bounds->items[3].number};
}

void readEngineData(const EngineValue& data, TextLayer& out) {
    const EngineValue* engineDict = dictOrNull(data.find("EngineDict"));
    if (!engineDict)
        fail("engine data without its 'EngineDict'");
    const EngineValue* stored = engineDict->at({"Editor", "Text"});
    if (!stored || stored->kind != EngineValue::Kind::String)
        fail("engine data without its text");
    const StoredText text = storedText(stored->text, true);
    out.text = text.text;
    out.box = boxOf(*engineDict);
    // Either key may hold the resources. With neither, runs are still read, but without default
    // sheets, and a run that names a font throws for want of a font set.
    const EngineValue* resources = dictOrNull(data.find("ResourceDict"));
    if (!resources)
        resources = dictOrNull(data.find("DocumentResources"));
    const TextTransform& t = out.transform;
    // The length of (yx, yy) is the vertical scale whatever the rotation: 0 and 2 give 2, and so
    // do 2 and 0. A missing StyleRun or ParagraphRun leaves its list empty without an error.
    if (const EngineValue* styleRun = dictOrNull(engineDict->find("StyleRun")))
        readStyles(*styleRun, text, resources, std::hypot(t.yx, t.yy), out);
    if (const EngineValue* paragraphRun = dictOrNull(engineDict->find("ParagraphRun")))
        readParagraphs(*paragraphRun, text, resources, out);
}

}  // namespace

TextLayer textOfTypeBlock(const uint8_t* data, size_t size) {
    ByteReader in(data, size, "type layer");
    in.u16();  // version
    TextLayer result;
    TextTransform& t = result.transform;
    // Six 8-byte doubles in stored order, so the order of this list matters. NaN and infinity are
    // refused here, before they can spread into sizePx.
    for (double* v : {&t.xx, &t.xy, &t.yx, &t.yy, &t.tx, &t.ty}) {
        *v = std::bit_cast<double>(in.u64());
        if (!std::isfinite(*v))
            in.fail("transform is not finite");
    }
    const uint16_t textVersion = in.u16();
    if (textVersion != 50)
        in.fail("text version " + std::to_string(textVersion) + ", expected 50");
    // The warp and the bounds after the text are not read: nothing here needs them.
    const Descriptor text = readVersionedDescriptor(in.current(), size_t(in.remaining()));
    if (const DescriptorRaw* engine = text.raw("EngineData")) {
        // The parsed tree is a temporary that lives until this call returns. Ranges and sheets are
        // worked out from pointers into it, while the text and font names are copied out.
        readEngineData(parseEngineData(engine->data, engine->size), result);
    } else {
        // Without the engine's data, the plain text alone, and nothing of its runs.
        result.text = storedText(text.text("Txt "), false).text;
    }
    return result;
}

std::optional<TextLayer> textOf(const Document& doc, const LayerNode& layer) {
    const DocumentData& data = doc.data();
    // An index that leads to no record gives no text instead of an error.
    if (layer.recordIndex < 0 || size_t(layer.recordIndex) >= data.records.size())
        return std::nullopt;
    // The first TySh block decides. Nothing is cached: a call parses the block anew, and errors in
    // it pass to the caller.
    for (const BlockRef& block : data.records[size_t(layer.recordIndex)].blocks)
        if (block.key == "TySh")
            return textOfTypeBlock(data.bytes + block.offset, size_t(block.length));
    return std::nullopt;
}

}  // namespace psd
