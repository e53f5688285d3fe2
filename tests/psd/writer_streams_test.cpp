// Layers too large to hold encoded are written as they are made, a pass
// over the rows for each channel: the file is the one the held writing makes.
#include "psd/read/document.h"
#include "psd/write/writer.h"
#include "tests/support/psd_writer_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

using namespace psd::fixtures;
using psd::WriteLayer;

QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

}  // namespace

TEST(WriterStreams, ChannelsWrittenAsTheyAreMadeGiveTheHeldFile) {
    const struct {
        const char* name;
        psd::WriteOptions options;
    } cases[] = {
        {"RGB, 8 bits, RLE", {}},
        {"RGB, 16 bits, raw", {.compression = psd::Compression::Raw, .depth = 16}},
        {"CMYK, 8 bits, RLE", {.mode = psd::ColorMode::CMYK}},
        {"PSB, RLE", {.psb = true}},
        {"ZIP, always held", {.compression = psd::Compression::Zip}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const psd::WriteOptions& held = c.options;
        psd::WriteOptions streamed = held;
        streamed.heldChannelBytes = 0;
        WriteLayer masked = patternLayer("Masked", 3, 2, 50, 31, held, 2);
        masked.hasMask = true;
        masked.mask = rampMask(0, 0, 40, 30, held, 255);
        WriteLayer own = patternLayer("Own compression", 1, 1, 20, 20, held, 3);
        own.compression = psd::Compression::Zip;
        const std::vector<WriteLayer> layers = {
            patternLayer("Top", -5, 4, 70, 41, held, 1),
            group("Group", {masked, own}),
            patternLayer("Bottom", 0, 0, 64, 48, held, 4),
        };
        const QString one = dir.filePath("held.psd"), other = dir.filePath("streamed.psd");
        writeFixture(one.toStdString(), 64, 48, layers, held);
        writeFixture(other.toStdString(), 64, 48, layers, streamed);
        EXPECT_TRUE(readFile(one) == readFile(other));
        // And the engine reads them back.
        auto doc = psd::Document::openFile(other.toStdString());
        EXPECT_EQ(doc->layers().size(), 3u);
    }
}
