// The example documents beside the program: they are what tools/make_samples
// draws, and the window exports all of them in every format without a single
// error box.
#include "app/main_window.h"
#include "app/window_sample_files_host.h"
#include "export/document_engine.h"
#include "extras/sample_files.h"
#include "joblist/job_list.h"
#include "psd/psd_document.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstring>

namespace {

const QString kShipped = QStringLiteral(TESSAPLY_APP_DIR "/Samples");
const QStringList kSamples = {"Badge.psd", "Character.psd", "Icon Sheet.psd", "Poster.psd"};

std::unique_ptr<psd::Document> open(const QString& path) {
    return psd::Document::openFile(QFile::encodeName(path).toStdString());
}

int pixelLayers(const std::vector<psd::LayerNode>& layers) {
    int count = 0;
    for (const psd::LayerNode& layer : layers)
        count += layer.isGroup ? pixelLayers(layer.children)
                               : (layer.width() > 0 && layer.height() > 0 ? 1 : 0);
    return count;
}

// Same tree, same bounds, same decoded pixels.
void expectSameLayers(const psd::Document& a, const psd::Document& b,
                      const std::vector<psd::LayerNode>& left,
                      const std::vector<psd::LayerNode>& right) {
    ASSERT_EQ(left.size(), right.size());
    for (size_t i = 0; i < left.size(); ++i) {
        SCOPED_TRACE(left[i].name);
        EXPECT_EQ(left[i].name, right[i].name);
        ASSERT_EQ(left[i].isGroup, right[i].isGroup);
        if (left[i].isGroup) {
            expectSameLayers(a, b, left[i].children, right[i].children);
            continue;
        }
        EXPECT_EQ(std::tie(left[i].left, left[i].top, left[i].right, left[i].bottom),
                  std::tie(right[i].left, right[i].top, right[i].right, right[i].bottom));
        const psd::Image one = a.decodeLayer(left[i]);
        const psd::Image other = b.decodeLayer(right[i]);
        ASSERT_EQ(bool(one.pixels), bool(other.pixels));
        if (one.pixels) {
            ASSERT_EQ(one.width * one.height, other.width * other.height);
            EXPECT_EQ(std::memcmp(one.pixels.get(), other.pixels.get(),
                                  size_t(one.width) * one.height * 4),
                      0);
        }
    }
}

}  // namespace

TEST(SampleDocuments, AreWhatTheGeneratorDraws) {
    QTemporaryDir drawn;
    QProcess generator;
    generator.start(QStringLiteral(TESSAPLY_APP_DIR "/make-samples"), {drawn.path()});
    ASSERT_TRUE(generator.waitForFinished(60000)) << generator.errorString().toStdString();
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(drawn.path()).entryList(QDir::Files, QDir::Name), kSamples);
    for (const QString& name : kSamples) {
        SCOPED_TRACE(name.toStdString());
        const auto shipped = open(kShipped + "/" + name);
        const auto fresh = open(drawn.filePath(name));
        EXPECT_EQ(
            std::make_tuple(shipped->width(), shipped->height(), shipped->mode(), shipped->depth()),
            std::make_tuple(fresh->width(), fresh->height(), fresh->mode(), fresh->depth()));
        expectSameLayers(*shipped, *fresh, shipped->layers(), fresh->layers());
    }
}

TEST(SampleDocuments, ExportInEveryFormatWithoutAnErrorBox) {
    int layers = 0;
    for (const QString& name : kSamples)
        layers += pixelLayers(open(kShipped + "/" + name)->layers());
    ASSERT_GT(layers, 30);

    const struct {
        QRadioButton* Form1::*option;
        const char* extension;
    } formats[] = {{&Form1::Option1, "psd"}, {&Form1::Option2, "jpg"}, {&Form1::Option3, "bmp"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.extension);
        TestWindow t(QStringLiteral(TESSAPLY_APP_DIR));
        RegisterDocumentEngine(t.automation);
        Form1& form = *t.form;
        BuildSampleList(form.sampleFilesHost());
        form.PushButton9->click();  // answered No
        ASSERT_EQ(form.jobList().count(), kSamples.size());

        const QString out = t.dir.filePath("out");
        ASSERT_TRUE(QDir().mkpath(out));
        form.Text3->setText(out + "/");
        (form.*f.option)->setChecked(true);
        form.PushButton7->click();

        ASSERT_EQ(t.dialogs.messages().size(), 2) << t.dialogs.messages().join("\n").toStdString();
        EXPECT_EQ(t.dialogs.messages().last(), QStringLiteral("Done."));
        // One file per pixel layer, each one readable, and nothing else left behind.
        const QFileInfoList written = QDir(out).entryInfoList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(written.size(), layers);
        for (const QFileInfo& file : written) {
            SCOPED_TRACE(file.fileName().toStdString());
            EXPECT_EQ(file.suffix(), QString::fromLatin1(f.extension));
            if (file.suffix() == QLatin1String("psd"))
                EXPECT_EQ(open(file.filePath())->layers().size(), 1u);
            else
                EXPECT_FALSE(QImage(file.filePath()).isNull());
        }
    }
}
