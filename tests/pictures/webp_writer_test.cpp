/*
 * Encodes generated pictures with WriteWebpTo inside WriteWholeFile, into a fresh temporary folder
 * for each test. The files are read back with libwebp's own decoder, so the writer is not judged
 * by code of its own. Fixed seeds give the same pictures on each run. Successful writes are
 * compared by their visible pixels or by their error, while the refused and the stopped write must
 * leave the folder empty, hidden files included.
 */
#include "pictures/webp_writer.h"

#include "pictures/output_file.h"
#include "pictures/stop_request.h"
#include "tests/pictures/picture_failures.h"
#include "tests/support/test_files.h"
#include "tests/support/visible_pixels.h"

#include <gtest/gtest.h>

#include <webp/decode.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace {

// The file as libwebp's own decoder reads it, straight RGBA.
QImage decodeWebp(const QByteArray& bytes) {
    int width = 0, height = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        size_t(bytes.size()), &width, &height);
    // Bytes that do not decode come back as a null picture, which the size and null checks of the
    // callers then report.
    if (!rgba)
        return {};
    // A QImage built over a foreign buffer only borrows it, so copy() has to take the pixels
    // before WebPFree releases them.
    QImage picture = QImage(rgba, width, height, width * 4, QImage::Format_RGBA8888).copy();
    WebPFree(rgba);
    return picture;
}

// A soft disc of painted, grainy colour on a transparent ground, with
// colour left under the transparent pixels, as layers have them.
QImage layerPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGBA8888);
    std::uint32_t seed = 99;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Distance from the centre in units of half the width: up to 0.7 is opaque, from 1.0
            // on is clear, and between them alpha falls linearly. At d = 0.85 it is 0.15 / 0.3 *
            // 255, cut to 127.
            const double d = std::hypot(x - width / 2.0, y - height / 2.0) / (width / 2.0);
            const int alpha = d < 0.7 ? 255 : d < 1.0 ? int((1.0 - d) / 0.3 * 255) : 0;
            // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The
            // top four bits give 0 to 15, hence a grain of -8 to 7.
            seed = seed * 1103515245u + 12345u;
            const int grain = int(seed >> 28) - 8;
            // QColor becomes invalid when a channel leaves 0 to 255. Red would do so first at x =
            // 209 with grain 7, since 40 + 209 + 7 is 256.
            picture.setPixelColor(
                x, y,
                QColor(std::clamp(40 + x + grain, 0, 255), std::clamp(120 + y / 2 + grain, 0, 255),
                       std::clamp(200 - x / 2 + grain, 0, 255), alpha));
        }
    return picture;
}

void write(const QImage& picture, const QString& path, const WebpSettings& settings) {
    WriteWholeFile(path, [&](OutputFile& out) { WriteWebpTo(picture, out, path, settings); });
}

}  // namespace

TEST(WebpFile, LosslessKeepsEveryVisiblePixelAndLossyIsCloseAndSmaller) {
    QTemporaryDir dir;
    const QImage picture = layerPicture(120, 90);
    // These formats order their channels differently in memory, so a writer that took the raw
    // bytes of both alike would swap colours in one.
    for (const QImage::Format format : {QImage::Format_RGBA8888, QImage::Format_ARGB32}) {
        SCOPED_TRACE(int(format));
        const QString lossless = dir.filePath("lossless.webp");
        const QString lossy = dir.filePath("lossy.webp");
        write(picture.convertToFormat(format), lossless, WebpSettings{});
        write(picture.convertToFormat(format), lossy, WebpSettings{false, 90});
        const QImage exact = decodeWebp(ReadAll(lossless));
        ASSERT_FALSE(exact.isNull());
        EXPECT_EQ(VisiblePixels(exact), VisiblePixels(picture));
        const QImage close = decodeWebp(ReadAll(lossy));
        // The loop below reads both pictures at the same coordinates, so the sizes have to match
        // before it starts.
        ASSERT_EQ(close.size(), picture.size());
        double squares = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor a = picture.pixelColor(x, y), b = close.pixelColor(x, y);
                EXPECT_EQ(a.alpha(), b.alpha());  // transparency stays exact
                // Colour under a fully transparent pixel need not survive. Such pixels add nothing
                // to the sum, though the divisor counts them.
                if (a.alpha() == 0)
                    continue;
                for (const int d : {a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue()})
                    squares += d * d;
            }
        const double mse = squares / (picture.width() * picture.height() * 3.0);
        // Signal-to-noise ratio in decibels: more than 35 means a mean square error below about
        // 20.6, or some 4.5 levels per channel. The lower bound on mse keeps an exact match from
        // dividing by zero.
        EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9)), 35.0);
        EXPECT_LT(ReadAll(lossy).size(), ReadAll(lossless).size());
    }
}

// Half-resolution colour would spoil an icon for hardly any bytes saved.
TEST(WebpFile, APictureOfAtMost64By64PixelsStaysLosslessWhenLossyIsAsked) {
    QTemporaryDir dir;
    // The pixel count decides, not the longer side: 200 by 20 is only 4000 pixels, under the limit
    // of 4096, and 64 by 64 meets it exactly.
    for (const QSize size : {QSize(64, 64), QSize(4, 4), QSize(200, 20)}) {
        SCOPED_TRACE(size.width());
        const QImage picture = layerPicture(size.width(), size.height());
        const QString path = dir.filePath("small.webp");
        write(picture, path, WebpSettings{false, 90});
        const bool exact = VisiblePixels(decodeWebp(ReadAll(path))) == VisiblePixels(picture);
        EXPECT_EQ(exact, size.width() * size.height() <= 64 * 64);
    }
}

TEST(WebpFile, APictureWiderThanWebpAllowsIsRefusedByName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.webp");
    // One pixel past the limit in width alone. The pixels stay unset because the refusal depends
    // on the size.
    const QImage wide(kMaxWebpSide + 1, 1, QImage::Format_RGBA8888);
    const CaughtFailure caught = FailureOf([&] { write(wide, path, WebpSettings{}); });
    EXPECT_EQ(caught.failure, PictureFailure::InvalidPicture);
    EXPECT_TRUE(caught.description.contains("at most 16383 a side"))
        << caught.description.toStdString();
    EXPECT_TRUE(caught.description.contains(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// The encoder takes seconds over a large picture: a stop asked for while it
// runs ends it at its next report of progress, and no file is left.
TEST(WebpFile, AStopAskedForWhileTheEncoderRunsEndsItWithoutAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("large.webp");
    // Noise hardly compresses, so nine million pixels of it should keep the encoder busy well past
    // the 200 ms before the stop.
    QImage noise(3000, 3000, QImage::Format_RGBA8888);
    std::uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        std::uint8_t* row = noise.scanLine(y);
        for (int i = 0; i < noise.width() * 4; ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = std::uint8_t(seed >> 24);
        }
    }
    StopRequest stop;
    using Clock = std::chrono::steady_clock;
    // Written by the asking thread and read here only after join(), which orders the two accesses
    // without a lock.
    Clock::time_point asked;
    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        asked = Clock::now();
        stop.request();
    });
    bool stopped = false;
    try {
        WriteWholeFile(
            path, [&](OutputFile& out) { WriteWebpTo(noise, out, path, WebpSettings{}, &stop); });
    } catch (const Stopped&) {
        stopped = true;
    }
    // Taken before join(), so that waiting for the other thread does not count as encoding time.
    const Clock::time_point ended = Clock::now();
    // A std::thread still joinable when destroyed terminates the program, so the join comes before
    // any check.
    asker.join();
    EXPECT_TRUE(stopped);
    EXPECT_LT(ended - asked, std::chrono::seconds(10));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}
