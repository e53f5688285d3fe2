/*
 * Streams big-endian output into a ByteSink and counts the bytes appended, so a length field can
 * be reserved now and filled in later. reserveLength writes zeros and notes their offset,
 * setLength stores the value in memory, and finish puts the stored values into the sink, so it has
 * to come last. FileSink is the disk end: it keeps the first error and refuses further writes
 * after it.
 */
#include "psd/write/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace psd::writer_detail {

namespace {

constexpr size_t kBufferSize = 1 << 20;

}  // namespace

OutFile::OutFile(ByteSink& sink, std::string shownPath, bool psb)
    : sink_(sink), shownPath_(std::move(shownPath)), psb_(psb) {}

void OutFile::fail(const std::string& reason) const {
    throw WriteError("cannot write '" + shownPath_ + "': " + reason);
}

void OutFile::failInSink() const {
    const std::string reason = sink_.failure();
    fail(reason.empty() ? "unknown I/O error" : reason);
}

void OutFile::bytes(std::span<const uint8_t> data) {
    if (data.empty())
        return;
    if (!sink_.append(data))
        failInSink();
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
    // Goes out in pieces of at most 16 bytes: 40 becomes 16, 16 and 8.
    while (count > 0) {
        const size_t n = std::min(count, sizeof kZeros);
        bytes({kZeros, n});
        count -= n;
    }
}

size_t OutFile::reserveLength(bool wide) {
    // The offset is taken before the zeros advance position_. The handle is an index, so it stays
    // valid as patches_ grows.
    patches_.push_back({position_, 0, wide});
    zeros(wide ? 8 : 4);
    return patches_.size() - 1;
}

void OutFile::setLength(size_t field, uint64_t value) {
    Patch& patch = patches_.at(field);
    checkFits(value, patch.wide);
    patch.value = value;
}

void OutFile::overwrite(uint64_t offset, std::span<const uint8_t> data) {
    if (!data.empty() && !sink_.overwrite(offset, data))
        failInSink();
}

void OutFile::finish() {
    for (const Patch& patch : patches_) {
        uint8_t out[8];
        const size_t size = patch.wide ? 8 : 4;
        storeBigEndian(out, patch.value, int(size));
        if (!sink_.overwrite(patch.offset, {out, size}))
            failInSink();
    }
}

FileSink::FileSink(const std::string& path) : buffer_(kBufferSize) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        failed(errno);
        return;
    }
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

FileSink::~FileSink() {
    if (file_)
        std::fclose(file_);
}

// Keeps the first error, so a later EBADF from a refused write cannot hide the cause. Returns
// false for callers to pass on.
bool FileSink::failed(int error) {
    if (error_ == 0)
        error_ = error ? error : EIO;
    return false;
}

bool FileSink::append(std::span<const uint8_t> bytes) {
    if (!file_ || error_ != 0)
        return failed(EBADF);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return failed(errno);
    return true;
}

bool FileSink::overwrite(uint64_t offset, std::span<const uint8_t> bytes) {
    if (!file_ || error_ != 0)
        return failed(EBADF);
    errno = 0;
    const off_t end = ::ftello(file_);
    // Seeks back to the old end afterwards, since append writes wherever the file position stands.
    if (end < 0 || ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        ::fseeko(file_, end, SEEK_SET) != 0)
        return failed(errno);
    return true;
}

std::string FileSink::failure() const { return error_ ? std::strerror(error_) : std::string(); }

bool FileSink::close() {
    if (!file_)
        return failed(EBADF);
    errno = 0;
    const bool flushed = std::fflush(file_) == 0;
    // Saved before fclose, which may change errno. The file is closed even when the flush failed.
    const int flushError = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed)
        return failed(flushError);
    if (!closed)
        return failed(errno);
    return error_ == 0;
}

}  // namespace psd::writer_detail
