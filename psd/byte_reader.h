// A bounds-checked big-endian cursor over bytes that came from a file. Every read
// checks what is left first, so a damaged length can never reach past the data.
#pragma once

#include "psd/psd_document.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace psd {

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
        uint16_t v = uint16_t(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        need(4);
        uint32_t v = uint32_t(data_[pos_]) << 24 | uint32_t(data_[pos_ + 1]) << 16 |
                     uint32_t(data_[pos_ + 2]) << 8 | uint32_t(data_[pos_ + 3]);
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

}  // namespace psd
