// Descriptors as tagged blocks store them (fill settings, layer effects),
// built field by field for the benchmark's documents: a class, then its
// items in order, each a key, a type and a value.
//
//   bench::Descriptor colour("RGBC");
//   colour.number("Rd  ", 255).number("Grn ", 0).number("Bl  ", 0);
//   bench::Descriptor fill("null");
//   fill.object("Clr ", colour);
//   std::vector<uint8_t> block = fill.block(16);
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class Descriptor {
public:
    explicit Descriptor(std::string classId) : classId_(std::move(classId)) {}

    Descriptor& boolean(const std::string& key, bool value) {
        item(key, "bool");
        items_.push_back(value ? 1 : 0);
        return *this;
    }
    Descriptor& integer(const std::string& key, int32_t value) {
        item(key, "long");
        put32(items_, uint32_t(value));
        return *this;
    }
    Descriptor& number(const std::string& key, double value) {
        item(key, "doub");
        putDouble(items_, value);
        return *this;
    }
    // A number with its unit: "#Pxl", "#Prc", "#Ang".
    Descriptor& unitNumber(const std::string& key, const char* unit, double value) {
        item(key, "UntF");
        tag(items_, unit);
        putDouble(items_, value);
        return *this;
    }
    Descriptor& enumerated(const std::string& key, const std::string& type,
                           const std::string& value) {
        item(key, "enum");
        putKey(items_, type);
        putKey(items_, value);
        return *this;
    }
    Descriptor& text(const std::string& key, const std::string& ascii) {
        item(key, "TEXT");
        putUnicode(items_, ascii);
        return *this;
    }
    Descriptor& object(const std::string& key, const Descriptor& value) {
        item(key, "Objc");
        value.appendTo(items_);
        return *this;
    }
    Descriptor& objects(const std::string& key, const std::vector<Descriptor>& values) {
        item(key, "VlLs");
        put32(items_, uint32_t(values.size()));
        for (const Descriptor& value : values) {
            tag(items_, "Objc");
            value.appendTo(items_);
        }
        return *this;
    }

    // An empty name, the class, the item count, the items.
    void appendTo(std::vector<uint8_t>& out) const {
        putUnicode(out, "");
        putKey(out, classId_);
        put32(out, count_);
        out.insert(out.end(), items_.begin(), items_.end());
    }

    // A block's data: the descriptor after its version (16), and after
    // `outerVersion` before that when the block has a version of its own.
    std::vector<uint8_t> block(int outerVersion = -1) const {
        std::vector<uint8_t> out;
        if (outerVersion >= 0)
            put32(out, uint32_t(outerVersion));
        put32(out, 16);
        appendTo(out);
        return out;
    }

    static void put32(std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    }

private:
    void item(const std::string& key, const char* type) {
        putKey(items_, key);
        tag(items_, type);
        ++count_;
    }
    static void tag(std::vector<uint8_t>& out, const char* four) {
        out.insert(out.end(), four, four + 4);
    }
    static void putDouble(std::vector<uint8_t>& out, double v) {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        put32(out, uint32_t(bits >> 32));
        put32(out, uint32_t(bits));
    }
    // Four characters after a zero length, longer keys after their length.
    static void putKey(std::vector<uint8_t>& out, const std::string& key) {
        put32(out, key.size() == 4 ? 0 : uint32_t(key.size()));
        out.insert(out.end(), key.begin(), key.end());
    }
    static void putUnicode(std::vector<uint8_t>& out, const std::string& ascii) {
        put32(out, uint32_t(ascii.size()));
        for (char c : ascii) {
            out.push_back(0);
            out.push_back(uint8_t(c));
        }
    }

    std::string classId_;
    uint32_t count_ = 0;
    std::vector<uint8_t> items_;
};

}  // namespace bench
