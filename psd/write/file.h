// Big-endian output for the PSD writer. Section and channel lengths are only
// known after their data is written, so their fields are filled in at the end.
#pragma once

#include "psd/big_endian.h"
#include "psd/write/writer.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace psd::writer_detail {

class OutFile : public BigEndianWriter<OutFile> {
public:
    // Writes into `sink`; shownPath is the name errors mention.
    OutFile(ByteSink& sink, std::string shownPath, bool psb);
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

    // Replaces bytes already written, `offset` bytes from the start.
    void overwrite(uint64_t offset, std::span<const uint8_t> data);

    // Fills the reserved fields; throws on any failure.
    void finish();
    [[noreturn]] void fail(const std::string& reason) const;

private:
    struct Patch {
        uint64_t offset;
        uint64_t value;
        bool wide;
    };
    void checkFits(uint64_t value, bool wide) const;
    [[noreturn]] void failInSink() const;

    ByteSink& sink_;
    std::string shownPath_;
    bool psb_;
    uint64_t position_ = 0;
    std::vector<Patch> patches_;
};

// A new file written through a buffer of its own, for writeDocument.
class FileSink final : public ByteSink {
public:
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    bool append(std::span<const uint8_t> bytes) override;
    bool overwrite(uint64_t offset, std::span<const uint8_t> bytes) override;
    std::string failure() const override;
    // Writes out what is buffered and closes the file.
    bool close();

private:
    bool failed(int error);

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    int error_ = 0;
};

}  // namespace psd::writer_detail
