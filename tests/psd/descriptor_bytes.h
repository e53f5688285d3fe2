// Descriptors built byte by byte, as tagged blocks store them, for tests of
// the code that reads them.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace descriptor_bytes {

class Bytes {
public:
    Bytes& u32(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            data.push_back(uint8_t(v >> shift));
        return *this;
    }
    Bytes& u8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& tag(const char* four) {
        data.insert(data.end(), four, four + 4);
        return *this;
    }
    Bytes& f64(double v) {
        uint64_t bits = std::bit_cast<uint64_t>(v);
        u32(uint32_t(bits >> 32));
        return u32(uint32_t(bits));
    }
    // A key: 0 and four characters, or its length and the characters.
    Bytes& key(const std::string& k) {
        if (k.size() == 4)
            return u32(0).tag(k.c_str());
        u32(uint32_t(k.size()));
        data.insert(data.end(), k.begin(), k.end());
        return *this;
    }
    Bytes& unicode(const std::u16string& s) {
        u32(uint32_t(s.size()));
        for (char16_t c : s)
            u8(uint8_t(c >> 8)).u8(uint8_t(c));
        return *this;
    }
    Bytes& append(const Bytes& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    Bytes& header(const std::string& classId, uint32_t items) {
        return unicode(u"").key(classId).u32(items);
    }
    std::vector<uint8_t> data;
};

inline Bytes colour(double r, double g, double b) {
    Bytes d;
    d.header("RGBC", 3);
    d.key("Rd  ").tag("doub").f64(r);
    d.key("Grn ").tag("doub").f64(g);
    d.key("Bl  ").tag("doub").f64(b);
    return d;
}

}  // namespace descriptor_bytes
