/*
 * Builds a file under a random hidden name in the target's folder and moves it into place with a
 * rename on commit. Appends collect in buffer_ and flush() passes them to the descriptor, so the
 * logical size is flushed_ plus buffered_, and flushed_ is also where the next append lands in the
 * file. The first errno stays in error_: later writes are then refused and commit() discards the
 * file.
 */
#include "pictures/output_file.h"

#include "pictures/picture_error.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kAttempts = 100;

// The new file has to share the target's folder, since rename cannot cross file systems. "a.jpg"
// gives ".", "/a.jpg" gives "/" and "/x/a.jpg" gives "/x".
QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray randomName(const QByteArray& suffix) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(".tessaply-");
    // sizeof counts the terminating zero as well, hence the minus one: bounded(36) picks an index
    // from 0 to 35.
    for (int i = 0; i < 10; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name + suffix;
}

// A new file in folder, opened for writing; -1 with errno set.
int createExclusively(const QByteArray& folder, const QByteArray& suffix, QByteArray& path) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        path = folder + '/' + randomName(suffix);
        int fd;
        do {
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        // Just a name already taken is worth another try; other errors go back at once with errno
        // as open left it.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A regular file whose owner may not write it is kept, as the user asked for.
bool isReadOnlyFile(const QByteArray& path) {
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link does not count as read-only whatever it
    // points to. A missing target answers false too.
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           !(info.st_mode & S_IWUSR);
}

}  // namespace

OutputFile::OutputFile(const QString& target) : target_(QFile::encodeName(target)) {
    if (target_.isEmpty()) {
        fail(ENOENT);
        return;
    }
    if (isReadOnlyFile(target_)) {
        fail(EACCES);
        return;
    }
    fd_ = createExclusively(folderOf(target_), ".part", temporary_);
    if (fd_ < 0) {
        fail(errno);
        return;
    }
    buffer_.reset(new unsigned char[kBufferBytes]);
}

OutputFile::~OutputFile() { discard(); }

// Later errors do not replace the first, so callers may pass a general EBADF without hiding the
// real cause. The false is for them to return directly.
bool OutputFile::fail(int error) {
    if (error_ == 0)
        error_ = error;
    return false;
}

// After a successful commit both fd_ and temporary_ are already cleared, so the destructor's call
// does nothing.
void OutputFile::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
}

bool OutputFile::writeThrough(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        // Counted after each partial write, so flushed_ still matches the file's position if a
        // later round fails.
        flushed_ += static_cast<std::uint64_t>(written);
    }
    return true;
}

bool OutputFile::flush() {
    // Zeroed before writing because writeThrough adds the same bytes to flushed_; size() would
    // otherwise count them twice.
    const std::size_t pending = std::exchange(buffered_, 0);
    return writeThrough(buffer_.get(), pending);
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (error_ != 0 || fd_ < 0)
        return fail(EBADF);
    // Pending bytes go out first, which keeps the order when the new data bypasses the buffer.
    // With 1,000,000 bytes pending, 100,000 more would pass the 1,048,576 limit and cause a flush.
    if (buffered_ + size > kBufferBytes && !flush())
        return false;
    // What fills the buffer on its own goes straight to the file.
    if (size >= kBufferBytes)
        return writeThrough(data, size);
    std::memcpy(buffer_.get() + buffered_, data, size);
    buffered_ += size;
    return true;
}

bool OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (error_ != 0 || fd_ < 0)
        return fail(EBADF);
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (offset > this->size() || size > this->size() - offset)
        return fail(EINVAL);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The part still in the buffer is changed there, the rest in the file.
    if (offset + size > flushed_) {
        // With flushed_ at 1000, 8 bytes at offset 996 give start 1000 and skip 4: the last four
        // change the buffer's beginning, and the first four are left for the loop.
        const std::uint64_t start = std::max(offset, flushed_);
        const std::size_t skip = std::size_t(start - offset);
        std::memcpy(buffer_.get() + (start - flushed_), bytes + skip, size - skip);
        size = skip;
    }
    while (size > 0) {
        // pwrite leaves the descriptor's position alone, so appends carry on at the end.
        const ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool OutputFile::extendTo(std::uint64_t size) {
    if (error_ != 0 || fd_ < 0)
        return fail(EBADF);
    if (size < this->size())
        return fail(EINVAL);
    // Buffered bytes belong before the added zeros, so they must reach the file before its end
    // moves. The empty buffer also lets flushed_ stand for the whole new size.
    if (!flush())
        return false;
    int status;
    do {
        status = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (status != 0 && errno == EINTR);
    if (status != 0)
        return fail(errno);
    // Later appends go after it.
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0)
        return fail(errno);
    flushed_ = size;
    return true;
}

// Reserves nothing: buffered_ moves only in produced(), so a write() between the two would use the
// same stretch.
unsigned char* OutputFile::claim(std::size_t bytes) {
    if (error_ != 0 || fd_ < 0 || bytes > kBufferBytes) {
        fail(error_ != 0 ? error_ : EBADF);
        return nullptr;
    }
    if (buffered_ + bytes > kBufferBytes && !flush())
        return nullptr;
    return buffer_.get() + buffered_;
}

// Capped at the free space, as claimable() would wrap around if buffered_ passed kBufferBytes.
void OutputFile::produced(std::size_t bytes) { buffered_ += std::min(bytes, claimable()); }

bool OutputFile::commit() {
    if (error_ != 0 || fd_ < 0 || !flush()) {
        discard();
        return fail(EBADF);
    }
    // Given up before closing, so that discard() cannot close the same number again after a failed
    // close.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        fail(errno);
        discard();
        return false;
    }
    // Checked again: the target may have been made read-only while we wrote.
    if (isReadOnlyFile(target_)) {
        discard();
        return fail(EACCES);
    }
    if (::rename(temporary_.constData(), target_.constData()) != 0) {
        // Recorded before discard(), whose close and unlink may change errno.
        fail(errno);
        discard();
        return false;
    }
    // The name now belongs to the target, so the destructor has nothing to unlink.
    temporary_.clear();
    return true;
}

// The callback may ignore the results of its writes: a failure stays in `out` and makes commit()
// fail.
void WriteWholeFile(const QString& path, const std::function<void(OutputFile&)>& write) {
    OutputFile out(path);
    if (!out.isOpen())
        ThrowFileFailure(path, out.error(), FileUse::Writing);
    write(out);
    if (!out.commit())
        ThrowFileFailure(path, out.error(), FileUse::Writing);
}

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString CreateUniqueFile(const QString& folder, const QString& suffix, int* error) {
    QByteArray path;
    QByteArray base = QFile::encodeName(folder);
    // Trailing slashes go but a lone "/" stays: "/tmp//" becomes "/tmp".
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    const int fd =
        createExclusively(base.isEmpty() ? QByteArray(".") : base, QFile::encodeName(suffix), path);
    if (fd < 0) {
        if (error)
            *error = errno;
        return QString();
    }
    ::close(fd);
    return QFile::decodeName(path);
}
