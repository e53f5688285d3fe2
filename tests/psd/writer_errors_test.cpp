// Failures of the PSD writer: clear messages, and no broken file left behind.
#include "psd/write/writer.h"
#include "tests/support/psd_writer_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace psd {
namespace {

using namespace psd::fixtures;

// Catches WriteError and nothing else, so an exception of another type escapes and fails the test.
// The text returned on success contains no path, so the checks on the message fail then as well.
std::string messageOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const WriteError& error) {
        return error.what();
    }
    return "(no error)";
}

// A file that cannot be opened reads as empty, so a test comparing two results must first make
// sure that one of them is not.
QByteArray contentsOf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WriterErrors, PathInAMissingFolderNamesTheFileAndTheReason) {
    QTemporaryDir dir;
    // The temporary folder exists but its subfolder is not created, so opening the output fails
    // whatever the document holds.
    const std::string path = dir.filePath("missing/doc.psd").toStdString();
    const std::string message = messageOf([&] {
        writeDocument(path, 4, 4, {solidLayer("Red", 0, 0, 4, 4, {255, 0, 0, 255})});
    });
    EXPECT_NE(message.find("'" + path + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
}

struct InvalidCase {
    const char* name;
    int32_t width, height;
    // Gets a valid layer list and default options and changes what the case is about. Cases that
    // concern the canvas leave both alone and use width and height.
    std::function<void(std::vector<WriteLayer>&, WriteOptions&)> spoil;
    const char* expectedInMessage;
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the
// object's raw bytes.
void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.name; }

class WriterRejects : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(WriterRejects, InvalidInputWithAClearMessageAndNoFile) {
    const InvalidCase& c = GetParam();
    QTemporaryDir dir;
    const std::string path = dir.filePath("doc.psd").toStdString();
    // The starting point is valid: 2 x 2 pixels of 4 samples make the 16 that the messages about
    // sample counts refer to.
    std::vector<WriteLayer> layers{solidLayer("Good", 0, 0, 2, 2, {1, 2, 3, 255})};
    WriteOptions options;
    c.spoil(layers, options);
    const std::string message =
        messageOf([&] { writeDocument(path, c.width, c.height, layers, options); });
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(c.expectedInMessage), std::string::npos) << message;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    // The name with .partial is checked as well, because a rejected document may leave neither the
    // target nor a temporary file beside it.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".partial")));
}

// The last argument turns a case's name into part of the test's name, so names must be unique and
// limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Inputs, WriterRejects,
    ::testing::Values(
        InvalidCase{"Depth", 8, 8, [](auto&, WriteOptions& o) { o.depth = 32; },
                    "depth must be 8 or 16"},
        InvalidCase{"ColorModeNotWritten", 8, 8,
                    [](auto&, WriteOptions& o) { o.mode = ColorMode::Lab; },
                    "the colour mode Lab (9) is not written; use RGB or CMYK"},
        InvalidCase{"CompressionNotWritten", 8, 8,
                    [](auto&, WriteOptions& o) { o.compression = Compression::ZipPrediction; },
                    "the compression ZIP with prediction (3) is not written; use Raw, RLE or ZIP"},
        InvalidCase{"EmptyCanvas", 0, 8, [](auto&, auto&) {}, "canvas of 0x8"},
        InvalidCase{"CanvasTooLargeForPsd", 30001, 8, [](auto&, auto&) {}, "larger ones need PSB"},
        InvalidCase{"PixelCount", 8, 8,
                    [](std::vector<WriteLayer>& l, auto&) { l[0].pixels.pop_back(); },
                    "layer 'Good' has 15 8-bit pixel samples, 16 expected"},
        InvalidCase{"PixelsOfTheWrongDepth", 8, 8,
                    [](std::vector<WriteLayer>& l, WriteOptions& o) {
                        // Changing the depth alone is enough: the layer still holds 8-bit samples,
                        // so its count of 16-bit samples is 0.
                        o.depth = 16;
                        (void)l;
                    },
                    "layer 'Good' has 0 16-bit pixel samples"},
        InvalidCase{"NegativeSize", 8, 8,
                    [](std::vector<WriteLayer>& l, auto&) { l[0].width = -2; },
                    "layer 'Good' has a size of -2x2"},
        InvalidCase{"MaskValues", 8, 8,
                    [](std::vector<WriteLayer>& l, auto&) {
                        l[0].hasMask = true;
                        l[0].mask.width = 3;
                        l[0].mask.height = 3;
                        // A 3 x 3 mask needs 9 values and gets 8. The layer's pixels stay valid,
                        // so the message has to come from the check on the mask.
                        l[0].mask.values.assign(8, 0);
                    },
                    "layer 'Good' has 8 8-bit mask samples, 9 expected"},
        InvalidCase{"NestedLayer", 8, 8,
                    [](std::vector<WriteLayer>& l, auto&) {
                        WriteLayer bad = solidLayer("Inner", 0, 0, 2, 2, {0, 0, 0, 0});
                        // The damaged layer sits two groups deep, so the check must descend
                        // through the groups and name the inner layer.
                        bad.pixels.resize(3);
                        l.push_back(group("G", {group("H", {bad})}));
                    },
                    "layer 'Inner' has 3"}),
    [](const ::testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

TEST(WriterErrors, FailureWhileWritingKeepsTheFileItWasToReplace) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("doc.psd").toStdString();
    writeFixture(path, 4, 4, {solidLayer("Old", 0, 0, 4, 4, {9, 9, 9, 255})});
    const QByteArray before = contentsOf(path);
    // Rules out a failed fixture: two unreadable files would both read as empty and the comparison
    // at the end would pass.
    ASSERT_FALSE(before.isEmpty());

    WriteLayer failing;
    failing.name = "Failing";
    failing.width = failing.height = 4;
    // The layer supplies its rows through a callback instead of a pixel buffer. It gives up at row
    // 2 of 0 to 3, a failure that checking the sizes beforehand cannot detect.
    failing.rows = [](int32_t y, RowBuffer) {
        if (y == 2)
            throw std::runtime_error("source gave up");
    };
    // The source's own exception must reach the caller. Afterwards the old file must be unchanged
    // byte for byte, so the new content may not be written over it directly.
    EXPECT_THROW(writeDocument(path, 4, 4, {failing}), std::runtime_error);
    EXPECT_EQ(contentsOf(path), before);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".partial")));
}

}  // namespace
}  // namespace psd
