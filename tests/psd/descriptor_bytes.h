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

// Ink percentages, a colour model the engine does not read.
inline Bytes cmykColour(double c, double m, double y, double k) {
    Bytes d;
    d.header("CMYC", 4);
    d.key("Cyn ").tag("doub").f64(c);
    d.key("Mgnt").tag("doub").f64(m);
    d.key("Ylw ").tag("doub").f64(y);
    d.key("Blck").tag("doub").f64(k);
    return d;
}

// An artboard's record as its block stores it, version first. Kind 0 is
// the older record, with guides and a preset's name and no background;
// 1 white, 2 black, 3 transparent and 4 its own colour are the later one,
// which holds the colour whatever the kind, as the editor does.
inline Bytes artboard(double left, double top, double right, double bottom, int kind = 0,
                      const Bytes& own = colour(255, 255, 255)) {
    Bytes rect;
    rect.header("classFloatRect", 4);
    rect.key("Top ").tag("doub").f64(top);
    rect.key("Left").tag("doub").f64(left);
    rect.key("Btom").tag("doub").f64(bottom);
    rect.key("Rght").tag("doub").f64(right);
    Bytes d;
    d.u32(16).header("artboard", 3);
    d.key("artboardRect").tag("Objc").append(rect);
    if (kind == 0) {
        d.key("guideIndeces").tag("VlLs").u32(0);
        d.key("artboardPresetName").tag("TEXT").unicode(std::u16string(1, u'\0'));
        return d;
    }
    d.key("Clr ").tag("Objc").append(own);
    d.key("artboardBackgroundType").tag("long").u32(uint32_t(kind));
    return d;
}

}  // namespace descriptor_bytes
