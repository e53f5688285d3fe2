// Big-endian output for the PSD writer. Section and channel lengths are only
// known after their data is written, so their fields are filled in at the end.
#pragma once

#include "psd/big_endian.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace psd::writer_detail {

class OutFile : public BigEndianWriter<OutFile> {
public:
    // Where a document goes: the file at actualPath, or, when fd is not -1,
    // a copy of that open descriptor (which stays the caller's). shownPath is
    // the name errors mention.
    struct Target {
        std::string shownPath;
        std::string actualPath;
        int fd = -1;
    };
    OutFile(const Target& target, bool psb);
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    void bytes(std::span<const uint8_t> data);
    // A length field, refused when PSD's 4 bytes cannot hold it.
    void length(uint64_t value, bool wide);
    void zeros(size_t count);
    uint64_t position() const { return position_; }

    // Reserves a length field at the current position; returns the handle
    // that setLength fills it through.
    size_t reserveLength(bool wide);
    void setLength(size_t field, uint64_t value);

    // Fills the reserved fields and closes the file; throws on any failure.
    void finish();
    [[noreturn]] void fail(const std::string& reason) const;

private:
    struct Patch {
        uint64_t offset;
        uint64_t value;
        bool wide;
    };
    void checkFits(uint64_t value, bool wide) const;
    void failWithErrno() const;

    std::string shownPath_;
    std::FILE* file_ = nullptr;
    bool psb_;
    uint64_t position_ = 0;
    std::vector<Patch> patches_;
    std::vector<char> buffer_;
};

}  // namespace psd::writer_detail
