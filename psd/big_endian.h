// Every number in the format is big-endian. Reading goes through a bounds-checked cursor
// over bytes that came from a file; writing goes through one field writer, shared by the
// file the writer streams to and the records it builds in memory.
#pragma once

#include "psd/errors.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace psd {

// Unchecked: for samples whose rows the caller has already sized.
inline uint16_t loadBigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t loadBigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The low `bytes` bytes of value, most significant first.
inline void storeBigEndian(uint8_t* out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = uint8_t(value);
}

// Every read checks what is left first, so a damaged length can never reach past the data.
class ByteReader {
public:
    // section names the part of the document being read; it makes up the error messages.
    ByteReader(const uint8_t* data, uint64_t size, const char* section, uint64_t origin = 0)
        : data_(data), size_(size), origin_(origin), section_(section) {}

    uint64_t position() const { return pos_; }
    // Position from the start of the file, for data read later.
    uint64_t filePosition() const { return origin_ + pos_; }
    uint64_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    const uint8_t* current() const { return data_ + pos_; }
    const char* section() const { return section_; }

    [[noreturn]] void fail(const std::string& problem) const {
        throw Error(std::string(section_) + ": " + problem);
    }
    [[noreturn]] void failTruncated() const { throw Error(std::string("truncated ") + section_); }

    void need(uint64_t count) const {
        if (count > remaining())
            failTruncated();
    }

    uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    uint16_t u16() {
        need(2);
        uint16_t v = loadBigEndian16(data_ + pos_);
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        need(4);
        uint32_t v = loadBigEndian32(data_ + pos_);
        pos_ += 4;
        return v;
    }
    uint64_t u64() {
        uint64_t high = u32();
        return high << 32 | u32();
    }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    // Lengths that are 8 bytes wide in PSB and 4 bytes in PSD.
    uint64_t length(bool wide) { return wide ? u64() : u32(); }

    void skip(uint64_t count) {
        need(count);
        pos_ += count;
    }
    void seek(uint64_t position) {
        if (position > size_)
            failTruncated();
        pos_ = position;
    }
    bool startsWith(const char* tag4) const {
        return remaining() >= 4 && std::memcmp(current(), tag4, 4) == 0;
    }
    std::string tag() {
        need(4);
        std::string t(reinterpret_cast<const char*>(current()), 4);
        pos_ += 4;
        return t;
    }

    // A reader over the next `count` bytes, which this one steps over.
    ByteReader block(uint64_t count, const char* section) {
        if (count > remaining())
            throw Error(std::string(section) + ": length runs past the end of the file");
        ByteReader sub(current(), count, section, filePosition());
        pos_ += count;
        return sub;
    }

private:
    const uint8_t* data_;
    uint64_t size_;
    uint64_t origin_;
    uint64_t pos_ = 0;
    const char* section_;
};

// Fields over a sink that provides bytes(std::span<const uint8_t>):
//   class Out : public BigEndianWriter<Out> { public: void bytes(std::span<const uint8_t>); };
template <class Sink>
class BigEndianWriter {
public:
    void u8(uint8_t value) { sink().bytes({&value, 1}); }
    void u16(uint16_t value) { field(value, 2); }
    void u32(uint32_t value) { field(value, 4); }
    void i32(int32_t value) { u32(uint32_t(value)); }
    // A length field: 4 bytes, or 8 where PSB widens it.
    void length(uint64_t value, bool wide) { field(value, wide ? 8 : 4); }
    void text(const char* fourCharacters) {
        sink().bytes({reinterpret_cast<const uint8_t*>(fourCharacters), 4});
    }

private:
    void field(uint64_t value, int bytes) {
        uint8_t out[8];
        storeBigEndian(out, value, bytes);
        sink().bytes({out, size_t(bytes)});
    }
    Sink& sink() { return static_cast<Sink&>(*this); }
};

}  // namespace psd
