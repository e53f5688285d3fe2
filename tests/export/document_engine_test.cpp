#include "export/window/document_engine.h"
#include "export/window/photoshop_automation.h"
#include "pictures/bmp_writer.h"
#include "platform/app_error.h"
#include "psd/write/writer.h"
#include "tests/support/memory_clipboard.h"
#include "tests/support/psd_writer_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

using automation::Application;
using automation::Layer;
using psd::fixtures::solidLayer;

struct Engine {
    Engine() {
        RegisterDocumentEngine(factory);
        app = factory.createObject(automation::kPhotoshopProgId, clipboard);
    }
    QString write(const QString& name, const std::vector<psd::WriteLayer>& layers, int w = 16,
                  int h = 12) {
        const QString path = dir.filePath(name);
        psd::writeDocument(QFile::encodeName(path).toStdString(), w, h, layers);
        return path;
    }
    QString writeBytes(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QTemporaryDir dir;
    MemoryClipboard clipboard;
    automation::Factory factory;
    std::shared_ptr<Application> app;
};

QString OpenError(Application& app, const QString& path) {
    try {
        app.Open(path);
    } catch (const AppError& e) {
        return e.description();
    }
    return {};
}

}  // namespace

TEST(DocumentEngine, WalksGroupsTopmostFirstAndCopiesLayerPixels) {
    Engine e;
    const psd::WriteLayer group =
        psd::fixtures::group("Text", {solidLayer("Title", 1, 2, 3, 2, {0, 0, 255, 255})});
    const QString path =
        e.write("poster.psd", {solidLayer("Top", 0, 0, 4, 4, {10, 20, 30, 128}), group,
                               solidLayer("Ébène 日本", 0, 0, 16, 12, {255, 255, 255, 255})});
    auto doc = e.app->Open(path);
    auto layers = doc->layers();
    ASSERT_EQ(layers->Count(), 3);
    EXPECT_EQ(layers->item(1)->name(), QStringLiteral("Top"));
    EXPECT_EQ(layers->item(1)->TypeName(), QStringLiteral("ArtLayer"));
    EXPECT_EQ(layers->item(2)->TypeName(), QStringLiteral("LayerSet"));
    EXPECT_EQ(layers->item(3)->name(), QStringLiteral("Ébène 日本"));
    auto title = layers->item(2)->layers()->item(1);
    EXPECT_EQ(title->name(), QStringLiteral("Title"));

    title->Copy();
    QImage copied = e.clipboard.picture().convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(copied.size(), QSize(3, 2));
    EXPECT_EQ(copied.pixelColor(2, 1), QColor(0, 0, 255, 255));

    layers->item(1)->Copy();
    copied = e.clipboard.picture().convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(copied.pixelColor(0, 0), QColor(10, 20, 30, 128));
    doc->Close(automation::kDoNotSaveChanges);
}

TEST(DocumentEngine, MembersRaiseClearErrors) {
    Engine e;
    const QString good = e.write("good.psd", {solidLayer("A", 0, 0, 2, 2, {1, 2, 3, 255})});
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();

    const struct {
        const char* what;
        QString path;
        const char* says;
    } cases[] = {
        {"missing file", e.dir.filePath("nothing.psd"), "the file does not exist"},
        {"a folder", e.dir.path(), "it is not a file"},
        {"not a document", e.writeBytes("notes.psd", "just some text"),
         "neither a Photoshop document"},
        {"truncated header", e.writeBytes("cut-header.psd", bytes.left(20)), "Cannot open"},
        {"truncated layers", e.writeBytes("cut-layers.psd", bytes.left(bytes.size() / 2)),
         "Cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString error = OpenError(*e.app, c.path);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.says))) << error.toStdString();
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
    }
}

TEST(DocumentEngine, AClosedDocumentRefusesEverythingAndCannotCloseTwice) {
    Engine e;
    auto doc = e.app->Open(e.write("a.psd", {solidLayer("A", 0, 0, 2, 2, {1, 2, 3, 255})}));
    auto layer = doc->layers()->item(1);
    doc->Close();
    EXPECT_THROW(doc->Close(), AppError);
    EXPECT_THROW(doc->Close(automation::kDoNotSaveChanges), AppError);
    EXPECT_THROW(doc->layers(), AppError);
    EXPECT_THROW(layer->Copy(), AppError);
}

TEST(DocumentEngine, ALayerWithoutPixelsLeavesNoPictureOnTheClipboard) {
    Engine e;
    psd::WriteLayer empty;
    empty.name = "Nothing";
    auto doc = e.app->Open(e.write("e.psd", {empty, solidLayer("A", 0, 0, 2, 2, {1, 2, 3, 255})}));
    doc->layers()->item(2)->Copy();
    ASSERT_FALSE(e.clipboard.picture().isNull());
    doc->layers()->item(1)->Copy();
    EXPECT_TRUE(e.clipboard.picture().isNull());
}

TEST(DocumentEngine, IndexOutsideTheCollectionAndGroupsOfArtLayersFail) {
    Engine e;
    auto doc = e.app->Open(e.write("a.psd", {solidLayer("A", 0, 0, 2, 2, {1, 2, 3, 255})}));
    EXPECT_THROW(doc->layers()->item(0), AppError);
    EXPECT_THROW(doc->layers()->item(2), AppError);
    EXPECT_THROW(doc->layers()->item(1)->layers(), AppError);
}

TEST(DocumentEngine, OtherPicturesOpenAsOneLayerNamedByTheirTransparency) {
    Engine e;
    QImage opaque(5, 4, QImage::Format_RGB32);
    opaque.fill(QColor(10, 200, 30));
    ASSERT_TRUE(opaque.save(e.dir.filePath("opaque.png")));
    QImage clear(5, 4, QImage::Format_ARGB32);
    clear.fill(QColor(10, 200, 30, 100));
    ASSERT_TRUE(clear.save(e.dir.filePath("clear.png")));

    auto background = e.app->Open(e.dir.filePath("opaque.png"))->layers();
    ASSERT_EQ(background->Count(), 1);
    EXPECT_EQ(background->item(1)->name(), QStringLiteral("Background"));
    auto layer0 = e.app->Open(e.dir.filePath("clear.png"))->layers();
    EXPECT_EQ(layer0->item(1)->name(), QStringLiteral("Layer 0"));
    layer0->item(1)->Copy();
    EXPECT_EQ(e.clipboard.picture().convertToFormat(QImage::Format_RGBA8888).pixelColor(4, 3),
              QColor(10, 200, 30, 100));
}

TEST(DocumentEngine, SaveAsWritesAPsdTheEngineReadsBackWithTheSamePixels) {
    // Bitmaps come through the program's own reader (BGRA turned RGBA in
    // place), PNGs through Qt's; opaque and transparent pictures alike.
    struct Case {
        const char* file;
        bool transparent;
    };
    for (const Case& c : {Case{"layer.png", true}, Case{"layer.bmp", true},
                          Case{"opaque.bmp", false}, Case{"opaque.png", false}}) {
        SCOPED_TRACE(c.file);
        Engine e;
        QImage picture(7, 5, c.transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                picture.setPixelColor(
                    x, y, QColor(x * 30, y * 50, 90, c.transparent && x == 0 ? 0 : 255));
        const QString source = e.dir.filePath(QString::fromLatin1(c.file));
        if (source.endsWith(QLatin1String(".bmp")))
            WriteBmp(picture, source);
        else
            ASSERT_TRUE(picture.save(source));
        auto doc = e.app->Open(source);
        doc->SaveAs(e.dir.filePath("layer.psd"));
        doc->Close();

        auto back = e.app->Open(e.dir.filePath("layer.psd"));
        ASSERT_EQ(back->layers()->Count(), 1);
        EXPECT_EQ(back->layers()->item(1)->name(),
                  c.transparent ? QStringLiteral("Layer 0") : QStringLiteral("Background"));
        back->layers()->item(1)->Copy();
        EXPECT_EQ(e.clipboard.picture().convertToFormat(QImage::Format_RGBA8888),
                  picture.convertToFormat(QImage::Format_RGBA8888));
    }
}

TEST(DocumentEngine, AvailabilityIsTheFactorysAnswer) {
    automation::Factory empty;
    MemoryClipboard clipboard;
    EXPECT_THROW(empty.createObject(automation::kPhotoshopProgId, clipboard), AppError);
    Engine e;
    EXPECT_NE(e.app, nullptr);
}
