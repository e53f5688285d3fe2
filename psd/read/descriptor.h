// The editor's action descriptors: the keyed trees that many tagged blocks hold (fill
// settings, new-style adjustments, layer effects, text). Read into a small tree; raw data
// is kept as a view into the bytes read; values the engine has no use for (references,
// aliases, paths) are stepped over and kept as their type only.
//
//   psd::Descriptor d = psd::readVersionedDescriptor(data, size);   // 'SoCo', 'GdFl', ...
//   double angle = d.number("Angl", 0.0);
//   if (const psd::Descriptor* colour = d.object("Clr ")) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace psd {

class ByteReader;
struct DescriptorItem;
struct DescriptorRaw;
struct DescriptorValue;

struct Descriptor {
    std::string classId;  // four characters, or the long form
    std::vector<DescriptorItem> items;
    // Where it lay in the bytes it was read from, its class name first.
    const uint8_t* stored = nullptr;
    size_t storedSize = 0;

    // The first item under `key`; null when there is none.
    const DescriptorValue* find(std::string_view key) const;
    // 'doub', 'UntF', 'long' or 'comp' under `key`, else fallback.
    double number(std::string_view key, double fallback) const;
    bool boolean(std::string_view key, bool fallback) const;
    // The value of an 'enum' under `key`, else "".
    std::string enumValue(std::string_view key) const;
    std::string text(std::string_view key) const;
    const Descriptor* object(std::string_view key) const;
    const std::vector<DescriptorValue>* list(std::string_view key) const;
    // The raw data under `key`; null when there is none.
    const DescriptorRaw* raw(std::string_view key) const;
};

struct DescriptorEnum {
    std::string type;
    std::string value;
};

struct DescriptorUnit {
    std::string unit;  // '#Ang', '#Prc', '#Pxl', ...
    double value = 0.0;
};

// Types read but not kept: references, aliases, paths, class names.
struct DescriptorSkipped {};

// Raw data ('tdta'): where it lies in the bytes the descriptor was read from, which must
// outlive it. Nothing is copied.
struct DescriptorRaw {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

struct DescriptorValue {
    std::string type;  // the four-character type as stored
    std::variant<DescriptorSkipped, bool, int64_t, double, DescriptorUnit, std::string,
                 DescriptorEnum, Descriptor, std::vector<DescriptorValue>, std::vector<double>,
                 DescriptorRaw>
        value;

    // A number of any numeric type; fallback otherwise.
    double asNumber(double fallback) const;
    const Descriptor* asObject() const { return std::get_if<Descriptor>(&value); }
};

struct DescriptorItem {
    std::string key;
    DescriptorValue value;
};

// Limits that keep a hostile descriptor from recursing or allocating without bound.
inline constexpr int kMaxDescriptorDepth = 32;
inline constexpr size_t kMaxDescriptorValues = 1 << 20;

// A descriptor as stored at `in`: class name, class id, items. Throws psd::Error on
// damaged or over-limit data.
Descriptor readDescriptor(ByteReader& in);

// The common form in tagged blocks: a 4-byte version (16), then the descriptor.
Descriptor readVersionedDescriptor(const uint8_t* data, size_t size);

// The object under `key`; throws psd::Error naming `what` when there is none.
const Descriptor& requireObject(const Descriptor& d, const char* key, const char* what);

}  // namespace psd
