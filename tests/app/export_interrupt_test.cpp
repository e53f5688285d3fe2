// tessaply export stopped by SIGINT, SIGTERM or SIGHUP in the middle of a
// large layer, run as a program of its own: it ends promptly with 128 plus
// the signal, the files finished before stay whole, the layer in the making
// leaves nothing, not even its temporary file, and the manifest says how far
// the run got.
#include "tests/support/psd_writer_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace psd::fixtures;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The large layer, at twice its size: resampling and deflating its 288 MB
// at PNG's best level takes seconds, so the run is surely in the middle of
// it when its temporary file shows.
constexpr int kWidth = 6000, kHeight = 3000;
constexpr int kSmallWidth = 200, kSmallHeight = 150;
const QStringList kSmallFiles = {"first_1_One@2x.png", "first_2_Two@2x.png",
                                 "first_3_Three@2x.png"};

// Three small layers written first (with one thread, in order), then the
// large one; a second document the run does not reach.
class Documents {
public:
    Documents() {
        const psd::WriteOptions rgb;
        first_ = QString::fromStdString(
            writeFixture(dir_.filePath("first.psd").toStdString(), kWidth, kHeight,
                         {patternLayer("One", 0, 0, kSmallWidth, kSmallHeight, rgb, 1),
                          patternLayer("Two", 10, 10, kSmallWidth, kSmallHeight, rgb, 2),
                          patternLayer("Three", 20, 20, kSmallWidth, kSmallHeight, rgb, 3),
                          streamedNoiseLayer("Large", kWidth, kHeight)}));
        second_ =
            QString::fromStdString(writeFixture(dir_.filePath("second.psd").toStdString(), 64, 64,
                                                {patternLayer("Only", 0, 0, 64, 64, rgb, 4)}));
    }
    const QString& first() const { return first_; }
    const QString& second() const { return second_; }

private:
    QTemporaryDir dir_;
    QString first_, second_;
};

// Starts the program with the three signals at their defaults, whatever
// the test inherited (a background job has SIGINT ignored); stderr to a file.
pid_t start(const std::vector<std::string>& arguments, const QString& errFile) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, number);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const QByteArray err = QFile::encodeName(errFile);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// The wait status once the program ends within `limit`; killed and -1 otherwise.
int waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    int status = 0;
    do {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(5ms);
    } while (Clock::now() < end);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Every file below the folder, hidden ones too, by relative name.
QStringList everyFile(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// True once the small layers are written and the large one's temporary file is there.
bool inTheLargeLayer(const QString& out) {
    const QStringList files = everyFile(out);
    for (const QString& small : kSmallFiles)
        if (!files.contains(small))
            return false;
    return std::any_of(files.begin(), files.end(),
                       [](const QString& f) { return f.startsWith(".tessaply-"); });
}

QJsonObject layerNamed(const QJsonArray& layers, const QString& name) {
    for (const QJsonValue& layer : layers)
        if (layer["name"].toString() == name)
            return layer.toObject();
    return {};
}

class ExportInterrupt : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { documents_ = new Documents; }
    static void TearDownTestSuite() {
        delete documents_;
        documents_ = nullptr;
    }
    static Documents* documents_;
};

Documents* ExportInterrupt::documents_ = nullptr;

TEST_P(ExportInterrupt, StopsPromptlyKeepingTheFinishedFilesAndSayingHowFarItGot) {
    const int number = GetParam();
    QTemporaryDir dir;
    const QString out = dir.filePath("out"), manifest = dir.filePath("run.json"),
                  err = dir.filePath("err.txt");
    const pid_t pid =
        start({TESSAPLY_APP_DIR "/tessaply", "export", "-q", "-j", "1", "--png-level", "9",
               "--scale", "2", "--manifest", manifest.toStdString(), "-o", out.toStdString(),
               documents_->first().toStdString(), documents_->second().toStdString()},
              err);
    ASSERT_GT(pid, 0);
    const Clock::time_point started = Clock::now();
    while (!inTheLargeLayer(out) && Clock::now() - started < 60s)
        std::this_thread::sleep_for(2ms);
    if (!inTheLargeLayer(out)) {
        waitFor(pid, 0ms);
        FAIL() << "the run never was in the middle of the large layer";
    }

    const Clock::time_point signalled = Clock::now();
    ASSERT_EQ(kill(pid, number), 0);
    const int status = waitFor(pid, 30s);
    const auto took = Clock::now() - signalled;

    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + number);
    EXPECT_LT(took, 10s);
    // Only the small layers' files: whole, and no temporary file.
    EXPECT_EQ(everyFile(out).join(' ').toStdString(), kSmallFiles.join(' ').toStdString());
    for (const QString& small : kSmallFiles) {
        const QImage picture = QImageReader(out + '/' + small).read();
        EXPECT_EQ(picture.size(), QSize(2 * kSmallWidth, 2 * kSmallHeight)) << small.toStdString();
    }

    QFile file(manifest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError problem;
    const QJsonObject run = QJsonDocument::fromJson(file.readAll(), &problem).object();
    ASSERT_EQ(problem.error, QJsonParseError::NoError) << problem.errorString().toStdString();
    EXPECT_TRUE(run["interrupted"].toBool());
    const QJsonArray documents = run["documents"].toArray();
    ASSERT_EQ(documents.size(), 2);
    const QJsonArray first = documents[0]["layers"].toArray();
    ASSERT_EQ(first.size(), 4);
    for (const char* small : {"One", "Two", "Three"})
        EXPECT_TRUE(layerNamed(first, small).contains("file")) << small;
    const QJsonObject large = layerNamed(first, "Large");
    EXPECT_EQ(large["skipped"].toString().toStdString(), "interrupted");
    EXPECT_FALSE(large.contains("file") || large.contains("files") || large.contains("error"));
    const QJsonArray second = documents[1]["layers"].toArray();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0]["skipped"].toString().toStdString(), "interrupted");

    QFile errors(err);
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_EQ(errors.readAll().toStdString(),
              "tessaply: interrupted after 3 of 5 files; 1 of 2 documents not started\n");
}

INSTANTIATE_TEST_SUITE_P(EverySignal, ExportInterrupt, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
