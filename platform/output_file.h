#pragma once

#include <QString>

#include <cstddef>

// Every file the program writes goes through here. The content goes to a new
// file beside the target, created exclusively, and is renamed over the target
// once complete: a link at the target is replaced, never followed, and a
// failed write leaves no partial file and the old file untouched. A target
// its owner may not write (read-only) is not replaced: EACCES.
//
//   OutputFile out(path);
//   if (!out.isOpen() || !out.write(data, size) || !out.commit())
//       report(out.error());
class OutputFile {
public:
    explicit OutputFile(const QString& target);
    // Removes the new file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The new file, for writers that write through a descriptor of their own
    // (they dup it); it stays open until commit.
    int fd() const { return fd_; }
    // The errno of the first failure, 0 while there is none.
    int error() const { return error_; }

    // Writes all of data; false once anything failed.
    bool write(const void* data, std::size_t size);
    // Closes the new file and renames it over the target; false, with the new
    // file removed, when that fails.
    bool commit();

private:
    bool fail(int error);
    void discard();

    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
    int error_ = 0;
};

// The reason an errno stands for, in the system's words.
QString SystemErrorText(int error);

// Creates a new, empty file of its own in folder: hidden (its name begins
// with "."), named with `suffix`, and created exclusively, so that it is
// neither an existing file nor a name any output has. Its path, or an empty
// text with *error set.
QString CreateUniqueFile(const QString& folder, const QString& suffix, int* error);
