#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Every file the program writes goes through here. The content goes to a new
// file beside the target, created exclusively, and is renamed over the target
// once complete: a link at the target is replaced, never followed, and a
// failed write leaves no partial file and the old file untouched. A target
// its owner may not write (read-only) is not replaced: EACCES.
//
// Writes are gathered in one buffer and reach the file a megabyte at a time,
// so writers hand over pieces of any size without buffering again. Fields
// whose value is known only later (lengths) are filled in with writeAt.
//
//   OutputFile out(path);
//   if (!out.isOpen() || !out.write(data, size) || !out.commit())
//       report(out.error());
class OutputFile {
public:
    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

    explicit OutputFile(const QString& target);
    // Removes the new file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The errno of the first failure, 0 while there is none.
    int error() const { return error_; }
    // Bytes written so far.
    std::uint64_t size() const { return flushed_ + buffered_; }

    // Appends all of data; false once anything failed.
    bool write(const void* data, std::size_t size);
    // Overwrites bytes already written, at `offset` from the start of the file.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
    // Makes the file `size` bytes long (zeros after what was written), so
    // that writers that fill it out of order can writeAt anywhere in it.
    bool extendTo(std::uint64_t size);

    // For writers that produce bytes in place: a stretch of the buffer of at
    // least `bytes` (at most kBufferBytes), to be followed by produced(n) for
    // the n bytes filled; null once anything failed.
    unsigned char* claim(std::size_t bytes);
    void produced(std::size_t bytes);
    // The free part of the buffer after a claim, for writers that fill as much as there is.
    std::size_t claimable() const { return kBufferBytes - buffered_; }

    // Writes out the buffer, closes the new file and renames it over the
    // target; false, with the new file removed, when that fails.
    bool commit();

private:
    bool fail(int error);
    bool flush();
    bool writeThrough(const void* data, std::size_t size);
    void discard();

    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
    int error_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t buffered_ = 0;
    std::uint64_t flushed_ = 0;  // bytes already in the file
};

// Writes the file at `path` through a new OutputFile that `write` fills and
// that replaces the path once whole. Raises PictureError naming the file
// when it cannot be made or completed; what `write` raises passes through,
// and the partial file goes.
void WriteWholeFile(const QString& path, const std::function<void(OutputFile&)>& write);

// The reason an errno stands for, in the system's words.
QString SystemErrorText(int error);

// Creates a new, empty file of its own in folder: hidden (its name begins
// with "."), named with `suffix`, and created exclusively, so that it is
// neither an existing file nor a name any output has. Its path, or an empty
// text with *error set.
QString CreateUniqueFile(const QString& folder, const QString& suffix, int* error);
