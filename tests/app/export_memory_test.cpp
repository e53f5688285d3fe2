// tessaply export holds a layer a band at a time: a layer larger than the
// memory bound below goes through every format that takes bands without the
// process's peak resident size (the mapped document's pages included) reaching it.
#include "psd/write/writer.h"
#include "tests/support/psd_writer_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers' shadow memory is resident too
#else
constexpr bool kSanitized = false;
#endif

// 8000 x 5000 pixels are 153 MiB decoded, above the size the encoders hold
// whole; the document's channels are about as large.
constexpr int kWidth = 8000, kHeight = 5000;
constexpr long kBoundKib = 96 * 1024;

void writeLargeDocument(const std::string& path) {
    const psd::WriteLayer layer = psd::fixtures::streamedNoiseLayer("Wide", kWidth, kHeight);
    psd::WriteOptions streamed;  // each channel written as it is made, held nowhere
    streamed.heldChannelBytes = 0;
    psd::writeDocument(path, kWidth, kHeight, {layer}, streamed);
}

// A child starts with its parent's peak resident size as its own (the
// kernel carries it over the exec), so the test's own peak must stay low.
long ownPeakKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

struct Finished {
    int status = -1;
    long peakKib = 0;
};

// Runs the program and waits for it; its peak resident size from the kernel.
Finished runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

}  // namespace

TEST(ExportMemory, ALayerLargerThanTheBoundStaysUnderItInEveryFormat) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' own memory hides the program's";
    QTemporaryDir dir;
    const std::string document = dir.filePath("large.psd").toStdString();
    writeLargeDocument(document);
    ASSERT_GT(QFileInfo(QString::fromStdString(document)).size(), 100 << 20);
    const long ownPeak = ownPeakKib();
    ASSERT_GT(ownPeak, 0);
    ASSERT_LT(ownPeak, kBoundKib / 2) << "the test's own peak would hide the program's";
    // WebP is left out: its encoder takes the whole picture.
    for (const char* format : {"png", "jpg", "bmp", "psd"}) {
        SCOPED_TRACE(format);
        const QString out = dir.filePath(format);
        std::vector<std::string> arguments = {TESSAPLY_APP_DIR "/tessaply",
                                              "export",
                                              "-q",
                                              "-j",
                                              "1",
                                              "-f",
                                              format,
                                              "-o",
                                              out.toStdString(),
                                              document};
        if (std::strcmp(format, "webp") == 0)
            arguments.insert(arguments.end() - 1, {"--quality", "50"});  // lossless takes long
        const Finished run = runProgram(arguments);
        ASSERT_EQ(run.status, 0);
        const QString file = out + "/large_1_Wide." + format;
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_LT(run.peakKib, kBoundKib);
        QDir(out).removeRecursively();
    }
}
