#include "psd/psd_writer_file.h"

#include "psd/psd_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace psd::writer_detail {

namespace {

constexpr size_t kBufferSize = 1 << 20;

// A stream over a copy of fd, so that closing it leaves fd open.
std::FILE* openCopy(int fd) {
    const int copy = ::dup(fd);
    if (copy < 0)
        return nullptr;
    std::FILE* file = ::fdopen(copy, "wb");
    if (!file) {
        const int error = errno;
        ::close(copy);
        errno = error;
    }
    return file;
}

}  // namespace

OutFile::OutFile(const Target& target, bool psb)
    : shownPath_(target.shownPath), psb_(psb), buffer_(kBufferSize) {
    file_ = target.fd >= 0 ? openCopy(target.fd) : std::fopen(target.actualPath.c_str(), "wb");
    if (!file_)
        failWithErrno();
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

OutFile::~OutFile() {
    if (file_)
        std::fclose(file_);
}

void OutFile::fail(const std::string& reason) const {
    throw WriteError("cannot write '" + shownPath_ + "': " + reason);
}

void OutFile::failWithErrno() const { fail(errno ? std::strerror(errno) : "unknown I/O error"); }

void OutFile::bytes(std::span<const uint8_t> data) {
    if (data.empty())
        return;
    errno = 0;
    if (std::fwrite(data.data(), 1, data.size(), file_) != data.size())
        failWithErrno();
    position_ += data.size();
}

void OutFile::checkFits(uint64_t value, bool wide) const {
    if (!wide && value > UINT32_MAX)
        fail(psb_ ? "a section is larger than 4 GiB"
                  : "the document is too large for PSD; write it as PSB");
}

void OutFile::length(uint64_t value, bool wide) {
    checkFits(value, wide);
    BigEndianWriter::length(value, wide);
}

void OutFile::zeros(size_t count) {
    static constexpr uint8_t kZeros[16] = {};
    while (count > 0) {
        const size_t n = std::min(count, sizeof kZeros);
        bytes({kZeros, n});
        count -= n;
    }
}

size_t OutFile::reserveLength(bool wide) {
    patches_.push_back({position_, 0, wide});
    zeros(wide ? 8 : 4);
    return patches_.size() - 1;
}

void OutFile::setLength(size_t field, uint64_t value) {
    Patch& patch = patches_.at(field);
    checkFits(value, patch.wide);
    patch.value = value;
}

void OutFile::finish() {
    for (const Patch& patch : patches_) {
        uint8_t out[8];
        const int size = patch.wide ? 8 : 4;
        storeBigEndian(out, patch.value, size);
        errno = 0;
        if (::fseeko(file_, static_cast<off_t>(patch.offset), SEEK_SET) != 0 ||
            std::fwrite(out, 1, size, file_) != static_cast<size_t>(size))
            failWithErrno();
    }
    errno = 0;
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed)
        failWithErrno();
}

}  // namespace psd::writer_detail
