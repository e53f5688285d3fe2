/*
 * Parses the markup in one forward pass by recursive descent: value() looks at the next byte and
 * hands over to dict(), array() or string(), which may come back to value(). They share the cursor
 * pos_; each of the three starts just after its opening bracket and leaves the cursor just after
 * the closing one. Depth and the number of values are limited as the tree grows, and the first
 * problem throws with its byte position. find() and at() then look things up in the finished tree.
 */
#include "psd/read/engine_data.h"

#include "psd/errors.h"
#include "psd/read/descriptor.h"
#include "psd/text_encoding.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace psd {
namespace {

// NUL counts as white space, so padding after the data is skipped like blanks.
bool isSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// A token stops before a delimiter without consuming it, so in 12/Next the number ends at the
// slash and the next key starts there.
bool isDelimiter(uint8_t c) { return isSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr; }

// [+-] digits [. digits] [e [+-] digits], with a digit somewhere before the exponent.
bool looksNumeric(std::string_view token) {
    // Accepts -.5 and 1. but not a lone point or 1e. The check comes before from_chars because
    // that function would also take words such as inf and nan.
    size_t i = 0;
    if (i < token.size() && (token[i] == '-' || token[i] == '+'))
        ++i;
    bool digits = false;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9')
        ++i, digits = true;
    if (i < token.size() && token[i] == '.')
        ++i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9')
        ++i, digits = true;
    if (!digits)
        return false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '-' || token[i] == '+'))
            ++i;
        const size_t start = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9')
            ++i;
        if (i == start)
            return false;
    }
    return i == token.size();
}

class EngineReader {
public:
    EngineReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    EngineValue document() {
        // With brackets, anything but white space after the closing pair is an error. Without
        // them, dict() itself runs to the end of the data.
        skipSpace();
        const bool bracketed = startsWith("<<");
        if (bracketed)
            pos_ += 2;
        EngineValue result = dict(bracketed);
        skipSpace();
        if (pos_ < size_)
            fail("data after the closing '>>'");
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& problem) const {
        throw Error("engine data: " + problem + " at byte " + std::to_string(pos_));
    }

    bool startsWith(const char* two) const {
        // pos_ never passes size_, so the subtraction cannot wrap around.
        return size_ - pos_ >= 2 && data_[pos_] == two[0] && data_[pos_ + 1] == two[1];
    }

    void skipSpace() {
        while (pos_ < size_ && isSpace(data_[pos_]))
            ++pos_;
    }

    // Bounds the recursion, and with it the stack. dict() and array() lower depth_ again on their
    // normal way out; a failure abandons the whole reader, so nothing is restored there.
    void enter() {
        if (++depth_ > kMaxDescriptorDepth)
            fail("nested deeper than " + std::to_string(kMaxDescriptorDepth));
    }

    // Counts over the whole input and is never lowered, which limits the memory of a wide tree as
    // the depth limit does for a deep one. The outermost dictionary is not counted.
    void countValue() {
        if (++values_ > kMaxDescriptorValues)
            fail("more than " + std::to_string(kMaxDescriptorValues) + " values");
    }

    // Up to the next delimiter; may be empty.
    std::string_view bareToken() {
        // Returns a view into the input, so callers copy what they keep.
        const size_t start = pos_;
        while (pos_ < size_ && !isDelimiter(data_[pos_]))
            ++pos_;
        return {reinterpret_cast<const char*>(data_ + start), pos_ - start};
    }

    EngineValue dict(bool bracketed) {
        enter();
        EngineValue result;
        result.kind = EngineValue::Kind::Dict;
        for (;;) {
            skipSpace();
            if (pos_ >= size_) {
                // Running out of data is the normal end only for the outer dictionary without
                // brackets.
                if (bracketed)
                    fail("unterminated dictionary");
                break;
            }
            if (bracketed && startsWith(">>")) {
                pos_ += 2;
                break;
            }
            if (data_[pos_] != '/')
                fail("a key expected");
            ++pos_;
            // A slash followed directly by a delimiter gives an empty key. Repeated keys are all
            // stored.
            std::string key(bareToken());
            EngineValue v = value();
            result.entries.push_back({std::move(key), std::move(v)});
        }
        --depth_;
        return result;
    }

    EngineValue array() {
        enter();
        EngineValue result;
        result.kind = EngineValue::Kind::Array;
        for (;;) {
            skipSpace();
            if (pos_ >= size_)
                fail("unterminated array");
            if (data_[pos_] == ']') {
                ++pos_;
                break;
            }
            result.items.push_back(value());
        }
        --depth_;
        return result;
    }

    EngineValue value() {
        skipSpace();
        if (pos_ >= size_)
            fail("a value expected");
        countValue();
        const uint8_t c = data_[pos_];
        if (c == '<') {
            if (!startsWith("<<"))
                fail("a stray '<'");
            pos_ += 2;
            return dict(true);
        }
        if (c == '[') {
            ++pos_;
            return array();
        }
        if (c == '(') {
            ++pos_;
            return string();
        }
        EngineValue result;
        if (c == '/') {
            ++pos_;
            result.kind = EngineValue::Kind::Name;
            result.text = bareToken();
            return result;
        }
        const std::string_view token = bareToken();
        if (token == "true" || token == "false") {
            result.kind = EngineValue::Kind::Bool;
            result.boolean = token == "true";
            return result;
        }
        // An empty token means the byte is a delimiter that cannot start a value, such as a stray
        // ')' or ']'. This must come before token[0] is read below.
        if (token.empty())
            fail(std::string("an unexpected '") + char(c) + "'");
        if (!looksNumeric(token))
            fail("unknown token '" + std::string(token.substr(0, 32)) + "'");
        result.kind = EngineValue::Kind::Number;
        // from_chars takes no leading '+'.
        const char* first = token.data() + (token[0] == '+' ? 1 : 0);
        const auto [end, error] =
            std::from_chars(first, token.data() + token.size(), result.number);
        // The whole token has to be consumed, and a value too large for a double is refused
        // instead of being stored as infinity.
        if (error != std::errc() || end != token.data() + token.size() ||
            !std::isfinite(result.number))
            fail("number '" + std::string(token.substr(0, 32)) + "' out of range");
        return result;
    }

    // After the '('; a backslash takes the byte after it as it is.
    EngineValue string() {
        std::string bytes;
        for (;;) {
            if (pos_ >= size_)
                fail("unterminated string");
            uint8_t c = data_[pos_++];
            if (c == ')')
                break;
            if (c == '\\') {
                if (pos_ >= size_)
                    fail("unterminated string");
                // An escaped ')' or backslash therefore does not end the string. There are no
                // letter escapes: a backslash before n gives a plain n.
                c = data_[pos_++];
            }
            bytes += char(c);
        }
        EngineValue result;
        result.kind = EngineValue::Kind::String;
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
        // Escapes were removed byte by byte above, so the code units are whole again here. FE FF
        // 00 41 is four bytes: one unit after the mark, the letter A.
        if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
            if (bytes.size() % 2 != 0)
                fail("UTF-16 string of an odd number of bytes");
            result.text = utf16BigEndianUnitsToUtf8(b + 2, (bytes.size() - 2) / 2);
        } else {
            result.text = macRomanToUtf8(b, bytes.size());
        }
        return result;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    int depth_ = 0;
    size_t values_ = 0;
};

}  // namespace

// A linear search in stored order, so the first of several equal keys wins. The pointer leads into
// this tree and is good only while the tree stays unchanged.
const EngineValue* EngineValue::find(std::string_view key) const {
    for (const EngineEntry& entry : entries)
        if (entry.key == key)
            return &entry.value;
    return nullptr;
}

// An empty path gives this value itself. A step into something that is not a dictionary finds no
// entries and ends in null.
const EngineValue* EngineValue::at(std::initializer_list<std::string_view> path) const {
    const EngineValue* here = this;
    for (std::string_view key : path)
        if (!(here = here->find(key)))
            return nullptr;
    return here;
}

// Names, keys and strings are copied into the tree, so the input may be freed once this returns.
EngineValue parseEngineData(const uint8_t* data, size_t size) {
    return EngineReader(data, size).document();
}

}  // namespace psd
