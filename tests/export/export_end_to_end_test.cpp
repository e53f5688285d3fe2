// The export run with the real document engine, codecs and clipboard.
#include "export/window/document_engine.h"
#include "export/window/export_run.h"
#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"
#include "psd/read/document.h"
#include "psd/write/writer.h"
#include "tests/export/export_fixture.h"
#include "tests/support/outside_corpus.h"
#include "tests/support/psd_writer_fixtures.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdlib>

namespace {

psd::WriteLayer Gradient(std::string name, int left, int top, int w, int h, bool withAlpha) {
    psd::WriteLayer layer;
    layer.name = std::move(name);
    layer.left = left;
    layer.top = top;
    layer.width = w;
    layer.height = h;
    layer.pixels.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &layer.pixels[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = uint8_t(y * 255 / std::max(1, h - 1));
            p[2] = uint8_t((x + y) * 7);
            p[3] = withAlpha ? uint8_t(255 - x * 200 / std::max(1, w - 1)) : 255;
        }
    return layer;
}

// The worked example: Background; a group Text holding Title and a group
// Inner, which holds Dot.
void WritePoster(const QString& path) {
    psd::writeDocument(
        QFile::encodeName(path).toStdString(), 64, 48,
        {Gradient("Background", 0, 0, 64, 48, false),
         psd::fixtures::group(
             "Text", {Gradient("Title", 5, 6, 30, 10, true),
                      psd::fixtures::group("Inner", {Gradient("Dot", 40, 30, 9, 9, true)})})});
}

// An export run with the real document engine.
struct EngineRun : ExportFixture {
    explicit EngineRun(OutputFormat format) : ExportFixture(format) {
        RegisterDocumentEngine(host.factory);
    }
};

// The engine's own picture of a layer, as Copy gives it.
QImage EnginePicture(const QString& document, std::vector<int> position) {
    auto doc = psd::Document::openFile(QFile::encodeName(document).toStdString());
    const psd::LayerNode* node = &doc->layers()[size_t(position[0] - 1)];
    for (size_t i = 1; i < position.size(); ++i)
        node = &node->children[size_t(position[i] - 1)];
    psd::Image image = doc->decodeLayer(*node);
    return QImage(image.pixels.get(), image.width, image.height, QImage::Format_RGBA8888).copy();
}

// Largest difference of any channel, with transparent pixels taken onto white.
int MaxDifferenceOnWhite(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const uchar* p = x.constScanLine(row) + col * 4;
            const uchar* q = y.constScanLine(row) + col * 4;
            for (int c = 0; c < 3; ++c) {
                const int flat = (p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255;
                worst = std::max(worst, std::abs(flat - int(q[c])));
            }
        }
    return worst;
}

}  // namespace

TEST(ExportEndToEnd, WorkedExampleInEachFormat) {
    const struct {
        OutputFormat format;
        const char* ext;
    } formats[] = {
        {OutputFormat::Psd, "psd"}, {OutputFormat::Jpg, "jpg"}, {OutputFormat::Bmp, "bmp"}};
    for (const auto& format : formats) {
        const QString ext = QString::fromLatin1(format.ext);
        SCOPED_TRACE(ext.toStdString());
        EngineRun run(format.format);
        const QString poster = run.dir.filePath("poster.psd");
        WritePoster(poster);
        run.host.jobs.append(poster);
        run.start();

        EXPECT_TRUE(run.errors().isEmpty()) << run.errors().join("\n").toStdString();
        QStringList expected{"poster_1_Background." + ext, "poster_Text_1_Title." + ext,
                             "poster_Text_Inner_1_Dot." + ext};
        expected.sort();
        EXPECT_EQ(run.files(), expected);

        const struct {
            const char* name;
            std::vector<int> position;
        } layers[] = {{"poster_1_Background", {1}},
                      {"poster_Text_1_Title", {2, 1}},
                      {"poster_Text_Inner_1_Dot", {2, 2, 1}}};
        for (const auto& layer : layers) {
            const QImage copied = EnginePicture(poster, layer.position);
            const QString file = run.out + layer.name + "." + ext;
            if (ext == "bmp") {
                EXPECT_EQ(ReadBmp(file).convertToFormat(QImage::Format_RGBA8888), copied)
                    << layer.name;
            } else if (ext == "jpg") {
                const QImage jpeg = QImageReader(file).read();
                ASSERT_EQ(jpeg.size(), copied.size());
                EXPECT_LE(MaxDifferenceOnWhite(copied, jpeg), 6) << layer.name;
            } else {
                EXPECT_EQ(EnginePicture(file, {1}), copied) << layer.name;
            }
        }
    }
}

TEST(ExportEndToEnd, CorpusDocumentsGiveOneFilePerLayerWithPixels) {
    const QString corpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    const QStringList documents = {"group.psd",         "layer_mask_data.psd",  "16bit5x5.psd",
                                   "hidden-groups.psd", "unicode_pathname.psd", "empty-group.psd",
                                   "2layers.psb",       "32bit5x5.psd"};
    EngineRun run(OutputFormat::Bmp);
    int expected = 0;
    for (const QString& name : documents) {
        const QString path = corpus + "/" + name;
        if (!QFile::exists(path))
            continue;
        run.host.jobs.append(path);
        // Every layer with pixels, at any depth, gives a file.
        auto doc = psd::Document::openFile(QFile::encodeName(path).toStdString());
        std::function<void(const std::vector<psd::LayerNode>&)> count = [&](const auto& nodes) {
            for (const psd::LayerNode& node : nodes) {
                if (node.isGroup)
                    count(node.children);
                else if (node.width() > 0 && node.height() > 0)
                    ++expected;
            }
        };
        count(doc->layers());
    }
    ASSERT_GT(run.host.jobs.size(), 3);
    run.start();
    EXPECT_EQ(run.files().size(), expected) << run.files().join(", ").toStdString();
    // Layers without pixels are the only source of error boxes at top level.
    for (const QString& error : run.errors())
        EXPECT_TRUE(error.contains("at line 174")) << error.toStdString();
}

// Every writer writes a new file and renames it into place.
TEST(ExportEndToEnd, OutputsReplaceLinksAndKeepReadOnlyFiles) {
    const struct {
        OutputFormat format;
        const char* ext;
        int line;  // where a read-only output is refused
        const char* refusal;
    } cases[] = {
        {OutputFormat::Psd, "psd", 152, "Permission denied"},
        {OutputFormat::Jpg, "jpg", 166, "Cannot save the image. GDI+ Error:12"},
        {OutputFormat::Bmp, "bmp", 174, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        EngineRun run(c.format);
        const QString document = run.dir.filePath("p.psd");
        psd::writeDocument(
            QFile::encodeName(document).toStdString(), 8, 6,
            {Gradient("Linked", 0, 0, 4, 3, false), Gradient("Locked", 1, 1, 5, 4, true)});
        run.host.jobs.append(document);
        const QString ext = QString::fromLatin1(c.ext);
        const QString outside = run.dir.filePath("outside.txt");
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("not ours");
        target.close();
        ASSERT_TRUE(QFile::link(outside, run.out + "p_1_Linked." + ext));
        const QString locked = run.out + "p_2_Locked." + ext;
        QFile old(locked);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("kept");
        old.close();
        QFile::setPermissions(locked, QFile::ReadOwner);

        run.start();

        EXPECT_EQ(ReadAll(outside), QByteArray("not ours"));
        EXPECT_FALSE(QFileInfo(run.out + "p_1_Linked." + ext).isSymLink());
        EXPECT_TRUE(QFileInfo(run.out + "p_1_Linked." + ext).isFile());
        EXPECT_EQ(ReadAll(locked), QByteArray("kept"));
        EXPECT_EQ(run.errorLines(), std::vector<int>{c.line});
        ASSERT_EQ(run.errors().size(), 1);
        EXPECT_TRUE(run.errors()[0].contains(QString::fromLatin1(c.refusal)))
            << run.errors()[0].toStdString();
        // Nothing half-written or temporary is left.
        EXPECT_EQ(run.files(), (QStringList{"p_1_Linked." + ext, "p_2_Locked." + ext}));
    }
}

// A document of the run named like an output: "a.psd", whose layer 1 is
// "Shine", writes "a_1_Shine.psd", and a document of that name is also in the
// list, however the list spells it.
TEST(ExportEndToEnd, NoOutputReplacesADocumentOfTheRun) {
    const struct {
        const char* name;
        QString listed;  // how the list names the second document, from the run's folder
    } cases[] = {
        {"by its own path", "out/a_1_Shine.psd"},
        {"through a linked folder", "linked/a_1_Shine.psd"},
        {"through a link to the file", "out/alias.psd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(OutputFormat::Psd);
        const QString folder = run.out;  // the documents lie in the output folder
        const QString first = folder + "a.psd";
        const QString second = folder + "a_1_Shine.psd";
        using psd::fixtures::solidLayer;
        psd::fixtures::writeFixture(QFile::encodeName(first).toStdString(), 8, 8,
                                    {solidLayer("Shine", 0, 0, 4, 4, {250, 200, 10, 255})});
        psd::fixtures::writeFixture(QFile::encodeName(second).toStdString(), 8, 8,
                                    {solidLayer("Top", 0, 0, 8, 8, {10, 20, 30, 255}),
                                     solidLayer("Under", 2, 2, 3, 3, {40, 50, 60, 128})});
        ASSERT_TRUE(QFile::link(folder, run.dir.filePath("linked")));
        ASSERT_TRUE(QFile::link(second, folder + "alias.psd"));
        const QByteArray secondBytes = ReadAll(second);

        run.host.jobs = {first, run.dir.filePath(c.listed)};
        run.start();

        EXPECT_TRUE(run.errors().isEmpty()) << run.errors().join("\n").toStdString();
        EXPECT_EQ(ReadAll(second), secondBytes);
        // The first document's layer took the next free name, and the second
        // document was still read whole after it.
        EXPECT_EQ(EnginePicture(folder + "a_1_Shine (2).psd", {1}), EnginePicture(first, {1}));
        const QString base = QFileInfo(c.listed).completeBaseName();
        EXPECT_EQ(EnginePicture(folder + base + "_1_Top.psd", {1}), EnginePicture(second, {1}));
        EXPECT_EQ(EnginePicture(folder + base + "_2_Under.psd", {1}), EnginePicture(second, {2}));
    }
}
