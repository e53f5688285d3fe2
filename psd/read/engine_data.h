// The text engine's data that a type layer keeps beside its descriptor: markup in the
// manner of PostScript, of dictionaries `<< /Key value ... >>`, arrays `[ ... ]`,
// numbers, booleans, names `/Name` and strings `( ... )`, read into a small tree.
//
//   psd::EngineValue data = psd::parseEngineData(raw.data, raw.size);
//   const psd::EngineValue* text = data.at({"EngineDict", "Editor", "Text"});
//   if (text && text->kind == psd::EngineValue::Kind::String) ... text->text
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace psd {

struct EngineEntry;

struct EngineValue {
    enum class Kind : uint8_t { Dict, Array, Number, Bool, String, Name };
    Kind kind = Kind::Dict;
    bool boolean = false;
    double number = 0.0;
    // A string in UTF-8 (stored as UTF-16 after a byte-order mark, or else one byte a
    // character, read as Mac Roman); a name without its slash.
    std::string text;
    std::vector<EngineValue> items;    // an array's values
    std::vector<EngineEntry> entries;  // a dictionary's, in stored order

    bool isDict() const { return kind == Kind::Dict; }
    bool isArray() const { return kind == Kind::Array; }
    bool isNumber() const { return kind == Kind::Number; }

    // A dictionary's first value under `key`; null when there is none or this is no
    // dictionary.
    const EngineValue* find(std::string_view key) const;
    // Down through nested dictionaries, a key at each; null where one is missing.
    const EngineValue* at(std::initializer_list<std::string_view> path) const;
};

struct EngineEntry {
    std::string key;
    EngineValue value;
};

// The whole data: one dictionary, its brackets optional (a document's global text
// data leaves them out). Trailing white space and NULs are allowed. Nesting deeper than
// kMaxDescriptorDepth or more than kMaxDescriptorValues values throw psd::Error, as
// does anything damaged; nothing is read outside [data, data + size).
EngineValue parseEngineData(const uint8_t* data, size_t size);

}  // namespace psd
