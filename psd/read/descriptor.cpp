/*
 * Parses a stored descriptor into a tree and answers typed questions about it. Both read functions
 * end in DescriptorReader, where descriptor() reads the items and value() reads one value, each
 * leading back to the other as objects and lists nest. One read position and one value count serve
 * the whole tree. A value's extent is known only from its type, so each branch must consume
 * exactly its own bytes or everything after it is misread.
 */
#include "psd/read/descriptor.h"

#include "psd/big_endian.h"
#include "psd/text_encoding.h"

#include <bit>
#include <cstring>

namespace psd {

namespace {

class DescriptorReader {
public:
    explicit DescriptorReader(ByteReader& in) : in_(in) {}

    Descriptor descriptor() {
        Descriptor result;
        // Taken before the class name, so that stored and storedSize together span the whole
        // descriptor, nested ones included.
        result.stored = in_.current();
        unicodeString();  // the class's display name
        result.classId = key();
        uint32_t count = in_.u32();
        // Every item takes at least a 4-byte key length, a key and a type.
        if (uint64_t(count) * 12 > in_.remaining())
            in_.fail(std::to_string(count) + " items in " + std::to_string(in_.remaining()) +
                     " bytes");
        result.items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            DescriptorItem item;
            item.key = key();
            item.value = value();
            result.items.push_back(std::move(item));
        }
        result.storedSize = size_t(in_.current() - result.stored);
        return result;
    }

private:
    // Keys are a 4-byte length and that many bytes, or 4 bytes when the length is 0.
    std::string key() {
        // A length of 0 followed by Angl gives "Angl" from 8 bytes; a length of 5 followed by
        // angle gives "angle" from 9.
        uint32_t length = in_.u32();
        uint64_t bytes = length == 0 ? 4 : length;
        in_.need(bytes);
        std::string k(reinterpret_cast<const char*>(in_.current()), bytes);
        in_.skip(bytes);
        return k;
    }

    std::string unicodeString() {
        uint32_t units = in_.u32();
        // The conversion reads straight from current(), so the bytes must be known to exist first.
        // Widening to 64 bits keeps the doubled count from wrapping.
        if (uint64_t(units) * 2 > in_.remaining())
            in_.failTruncated();
        std::string text = utf16BigEndianToUtf8(in_.current(), units);
        in_.skip(uint64_t(units) * 2);
        // Stored strings end in a NUL the editor shows no sign of.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }

    double float64() {
        uint64_t bits = in_.u64();
        return std::bit_cast<double>(bits);
    }

    // Counts items, list entries and reference entries alike over the whole tree, so many small
    // lists cannot add up past the limit.
    void countValue() {
        if (++values_ > kMaxDescriptorValues)
            in_.fail("more than " + std::to_string(kMaxDescriptorValues) + " values");
    }

    DescriptorValue value() {
        countValue();
        DescriptorValue v;
        v.type = in_.tag();
        // Plain values count as a level too. depth_ is 0 for a value of the outermost descriptor,
        // and with a limit of 32 a value inside 32 others is refused.
        if (depth_ >= kMaxDescriptorDepth)
            in_.fail("nested deeper than " + std::to_string(kMaxDescriptorDepth));
        ++depth_;
        readBody(v);
        --depth_;
        return v;
    }

    void readBody(DescriptorValue& v) {
        const std::string& t = v.type;
        if (t == "Objc" || t == "GlbO") {
            v.value = descriptor();
        } else if (t == "VlLs") {
            v.value = list();
        } else if (t == "doub") {
            v.value = float64();
        } else if (t == "UntF") {
            DescriptorUnit unit;
            unit.unit = in_.tag();
            unit.value = float64();
            v.value = unit;
        } else if (t == "UnFl") {
            v.value = unitFloats();
        } else if (t == "long") {
            // Widened to 64 bits so that 'long' and 'comp' share one alternative and asNumber
            // needs a single test for both.
            v.value = int64_t(in_.i32());
        } else if (t == "comp") {
            v.value = int64_t(in_.u64());
        } else if (t == "bool") {
            v.value = in_.u8() != 0;
        } else if (t == "enum") {
            DescriptorEnum e;
            e.type = key();
            e.value = key();
            v.value = e;
        } else if (t == "TEXT") {
            v.value = unicodeString();
        } else if (t == "ObAr" || t == "obAr") {
            in_.u32();  // the item count, repeated in the descriptor that follows
            v.value = descriptor();
        } else if (t == "tdta") {
            const uint32_t size = in_.u32();
            in_.need(size);
            v.value = DescriptorRaw{in_.current(), size};
            in_.skip(size);
        } else {
            // The value stays DescriptorSkipped, the variant's first alternative, so typed lookups
            // find nothing under such a key while find still returns it.
            skipOther(t);
        }
    }

    std::vector<DescriptorValue> list() {
        uint32_t count = in_.u32();
        // Every value takes at least its 4-byte type.
        if (uint64_t(count) * 4 > in_.remaining())
            in_.fail("list of " + std::to_string(count) + " in " + std::to_string(in_.remaining()) +
                     " bytes");
        std::vector<DescriptorValue> values;
        values.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            values.push_back(value());
        return values;
    }

    // The unit is read past and dropped, so the result is bare doubles.
    std::vector<double> unitFloats() {
        in_.tag();  // unit
        uint32_t count = in_.u32();
        if (uint64_t(count) * 8 > in_.remaining())
            in_.failTruncated();
        std::vector<double> values(count);
        for (double& d : values)
            d = float64();
        return values;
    }

    // Moves past values the tree does not keep. An unknown type ends the read, because nothing
    // tells how long it is and the next item could not be found.
    void skipOther(const std::string& t) {
        if (t == "alis" || t == "Pth ") {
            in_.skip(in_.u32());
        } else if (t == "type" || t == "GlbC" || t == "Clss") {
            unicodeString();
            key();
        } else if (t == "obj ") {
            reference();
        } else {
            in_.fail("unknown value type '" + printable(t) + "'");
        }
    }

    void reference() {
        uint32_t count = in_.u32();
        if (uint64_t(count) * 4 > in_.remaining())
            in_.failTruncated();
        for (uint32_t i = 0; i < count; ++i) {
            countValue();
            referenceItem(in_.tag());
        }
    }

    // Idnt and indx hold four bytes and no class. The other forms start with a class name and key;
    // then prop adds one key, Enmr two, rele four bytes, name a string, and Clss nothing.
    void referenceItem(const std::string& form) {
        if (form == "Idnt" || form == "indx") {
            in_.skip(4);
            return;
        }
        unicodeString();
        key();  // class
        if (form == "prop" || form == "Enmr") {
            key();
            if (form == "Enmr")
                key();
        } else if (form == "rele") {
            in_.skip(4);
        } else if (form == "name") {
            unicodeString();
        } else if (form != "Clss") {
            in_.fail("unknown reference form '" + printable(form) + "'");
        }
    }

    // The tag comes from the data, so bytes outside printable ASCII become ? before they enter an
    // error message.
    static std::string printable(const std::string& tag) {
        std::string out;
        for (char c : tag)
            out += (c >= 0x20 && c < 0x7f) ? c : '?';
        return out;
    }

    ByteReader& in_;
    int depth_ = 0;
    size_t values_ = 0;
};

// Items keep their stored order and duplicates are not merged, so the first of several equal keys
// wins.
const DescriptorItem* findItem(const Descriptor& d, std::string_view key) {
    for (const DescriptorItem& item : d.items)
        if (item.key == key)
            return &item;
    return nullptr;
}

}  // namespace

// Drops any unit: 90 stored with '#Ang' gives 90. A bool is not taken as a number, and integers
// beyond 2^53 may be rounded.
double DescriptorValue::asNumber(double fallback) const {
    if (const double* d = std::get_if<double>(&value))
        return *d;
    if (const int64_t* i = std::get_if<int64_t>(&value))
        return double(*i);
    if (const DescriptorUnit* u = std::get_if<DescriptorUnit>(&value))
        return u->value;
    return fallback;
}

const DescriptorValue* Descriptor::find(std::string_view key) const {
    const DescriptorItem* item = findItem(*this, key);
    return item ? &item->value : nullptr;
}

// A missing key and a value of the wrong type both give the fallback, so callers cannot tell them
// apart.
double Descriptor::number(std::string_view key, double fallback) const {
    const DescriptorValue* v = find(key);
    return v ? v->asNumber(fallback) : fallback;
}

bool Descriptor::boolean(std::string_view key, bool fallback) const {
    const DescriptorValue* v = find(key);
    const bool* b = v ? std::get_if<bool>(&v->value) : nullptr;
    return b ? *b : fallback;
}

std::string Descriptor::enumValue(std::string_view key) const {
    const DescriptorValue* v = find(key);
    const DescriptorEnum* e = v ? std::get_if<DescriptorEnum>(&v->value) : nullptr;
    return e ? e->value : std::string();
}

std::string Descriptor::text(std::string_view key) const {
    const DescriptorValue* v = find(key);
    const std::string* s = v ? std::get_if<std::string>(&v->value) : nullptr;
    return s ? *s : std::string();
}

// The pointer leads into this tree, as it does for list and raw, so the descriptor must outlive
// it.
const Descriptor* Descriptor::object(std::string_view key) const {
    const DescriptorValue* v = find(key);
    return v ? v->asObject() : nullptr;
}

const std::vector<DescriptorValue>* Descriptor::list(std::string_view key) const {
    const DescriptorValue* v = find(key);
    return v ? std::get_if<std::vector<DescriptorValue>>(&v->value) : nullptr;
}

const DescriptorRaw* Descriptor::raw(std::string_view key) const {
    const DescriptorValue* v = find(key);
    return v ? std::get_if<DescriptorRaw>(&v->value) : nullptr;
}

Descriptor readDescriptor(ByteReader& in) { return DescriptorReader(in).descriptor(); }

// Raw values and the stored pointers lead into `data`, which must stay alive as long as they are
// used.
Descriptor readVersionedDescriptor(const uint8_t* data, size_t size) {
    ByteReader in(data, size, "descriptor");
    uint32_t version = in.u32();
    if (version != 16)
        in.fail("version " + std::to_string(version) + ", expected 16");
    return readDescriptor(in);
}

// Returns a reference into `d`, so a temporary passed here would leave it dangling.
const Descriptor& requireObject(const Descriptor& d, const char* key, const char* what) {
    const Descriptor* object = d.object(key);
    if (!object)
        throw Error(std::string(what) + ": '" + key + "' missing");
    return *object;
}

}  // namespace psd
