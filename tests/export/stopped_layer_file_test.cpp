// A stop asked for while a layer's file is written, in every format: the
// file in the making goes, its temporary file too, and Stopped is raised
// instead of a failure. Unasked, the same source makes the file.
#include "export/batch/layer_encoders.h"
#include "pictures/pixel_workers.h"
#include "pictures/stop_request.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int kSide = 600;
constexpr int kNever = -1;

// Noise rows that ask `stop` to stop once `stopAfter` rows have been read,
// as a signal in the middle of a layer does.
class StoppingRows final : public PictureRows {
public:
    StoppingRows(StopRequest& stop, int stopAfter) : stop_(stop), stopAfter_(stopAfter) {}

    int width() const override { return kSide; }
    int height() const override { return kSide; }
    int rowsLeft() const override { return kSide - next_; }
    void read(int count, std::uint8_t* out, std::size_t stride) override {
        for (int r = 0; r < count; ++r, ++next_)
            for (int i = 0; i < kSide * 4; ++i)
                out[std::size_t(r) * stride + std::size_t(i)] = std::uint8_t(next_ * 31 + i * 7);
        if (stopAfter_ != kNever && next_ >= stopAfter_)
            stop_.request();
    }

private:
    StopRequest& stop_;
    int stopAfter_;
    int next_ = 0;
};

struct Case {
    const char* what;
    OutputFormat format;
    int stopAfter;  // rows read before the stop; kNever: none
};

class StoppedLayerFile : public testing::TestWithParam<Case> {};

TEST_P(StoppedLayerFile, LeavesNoFileOnceAskedAndTheWholeFileOtherwise) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layer") + ExtensionOf(c.format));
    StopRequest stop;
    const PictureSource source = [&] { return std::make_unique<StoppingRows>(stop, c.stopAfter); };
    PixelWorkers workers(2);
    bool stopped = false;
    try {
        WriteLayerFile(source, c.format, EncoderSettings{}, path, stop, &workers);
    } catch (const Stopped&) {
        stopped = true;
    }
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    if (c.stopAfter == kNever) {
        EXPECT_FALSE(stopped);
        EXPECT_EQ(left, QStringList{QFileInfo(path).fileName()});
        return;
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// BMP, PSD and WebP read a picture of this size whole before they write:
// a stop in its first band ends the reading; one after its last row ends
// PSD's channels and WebP's encoder, which work from memory.
INSTANTIATE_TEST_SUITE_P(EveryFormat, StoppedLayerFile,
                         testing::Values(Case{"PngInItsFirstStrips", OutputFormat::Png, 1},
                                         Case{"JpgInItsFirstStrip", OutputFormat::Jpg, 1},
                                         Case{"BmpInItsFirstBand", OutputFormat::Bmp, 1},
                                         Case{"PsdInItsFirstBand", OutputFormat::Psd, 1},
                                         Case{"WebpInItsFirstBand", OutputFormat::Webp, 1},
                                         Case{"PsdAfterItsLastRow", OutputFormat::Psd, kSide},
                                         Case{"WebpAfterItsLastRow", OutputFormat::Webp, kSide},
                                         Case{"PngNotAsked", OutputFormat::Png, kNever},
                                         Case{"PsdNotAsked", OutputFormat::Psd, kNever}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
