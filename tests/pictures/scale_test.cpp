// The scaling step: its sizes and places, its likeness to Pillow's LANCZOS on
// premultiplied pixels, its bands, and how little of the source it holds.
#include "pictures/scale.h"

#include "pictures/picture_error.h"
#include "pictures/picture_rows.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// Opaque gradients, hard stripes and noise, a transparent hole whose hidden
// colours are bright, an alpha ramp, and a soft-edged transparent margin.
QImage testPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    std::uint32_t seed = std::uint32_t(width * 7919 + height);
    const double cx = width * 0.6, cy = height * 0.4, radius = std::min(width, height) * 0.2;
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 27) - 16;
            uchar* p = row + x * 4;
            p[0] = uchar(std::clamp(x * 255 / std::max(width - 1, 1) + noise, 0, 255));
            p[1] = uchar(((x / 5 + y / 3) % 2) ? 230 : 20);
            p[2] = uchar(std::clamp(y * 255 / std::max(height - 1, 1) - noise, 0, 255));
            int alpha = 255;
            if (std::hypot(x - cx, y - cy) < radius)
                alpha = 0;
            else if (x < width / 4)
                alpha = x * 255 / std::max(width / 4, 1);
            if (y > height * 7 / 8)
                alpha = 0;
            p[3] = uchar(alpha);
            if (alpha == 0)
                p[1] = 255;
        }
    }
    return image;
}

QImage premultiplied(const QImage& straight) {
    QImage out = straight.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < out.height(); ++y) {
        uchar* p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                p[c] = uchar((p[c] * p[3] + 127) / 255);
    }
    return out;
}

double psnr(const QImage& a, const QImage& b) {
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x) {
            const double d = double(a.constScanLine(y)[x]) - b.constScanLine(y)[x];
            squares += d * d;
        }
    const double mse = squares / (double(a.width()) * a.height() * 4);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

QImage scaled(const QImage& picture, QPoint topLeft, double scale, int band = 64) {
    std::unique_ptr<PictureRows> rows = ScaledRows(RowsOf(picture), topLeft, scale);
    QImage out(rows->width(), rows->height(), QImage::Format_RGBA8888);
    for (int top = 0; rows->rowsLeft() > 0;) {
        const int count = std::min(band, rows->rowsLeft());
        rows->read(count, out.scanLine(top), std::size_t(out.bytesPerLine()));
        top += count;
    }
    return out;
}

bool pillowAvailable() {
    QProcess probe;
    probe.start(kPython, {"-c", "import PIL"});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

// The source that counts how far it has been read.
class CountedRows final : public PictureRows {
public:
    CountedRows(int width, int height) : width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    int rowsLeft() const override { return height_ - read_; }
    void read(int count, std::uint8_t* out, std::size_t stride) override {
        for (int r = 0; r < count; ++r)
            std::fill_n(out + std::size_t(r) * stride, std::size_t(width_) * 4, std::uint8_t(200));
        read_ += count;
    }
    int rowsRead() const { return read_; }

private:
    int width_;
    int height_;
    int read_ = 0;
};

}  // namespace

TEST(Scale, RectsFloorThePlaceAndCeilTheSize) {
    const struct {
        QRect picture;
        double scale;
        QRect expected;
    } cases[] = {
        {QRect(3, 5, 10, 7), 0.5, QRect(1, 2, 5, 4)},
        {QRect(-3, -1, 10, 7), 1.5, QRect(-5, -2, 15, 11)},
        {QRect(0, 0, 1, 1), 0.01, QRect(0, 0, 1, 1)},
        {QRect(7, 9, 1, 1), 3, QRect(21, 27, 3, 3)},
        {QRect(-7, 0, 100, 40), 0.25, QRect(-2, 0, 25, 10)},
        // Decimal scales a double holds only nearly: 30 * 0.1 and 70 * 0.1.
        {QRect(70, 30, 30, 30), 0.1, QRect(7, 3, 3, 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaledRect(c.picture, c.scale), c.expected) << c.scale;
}

TEST(Scale, ScalesWithNoPictureAreRefused) {
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double scale : {0.0, -0.5, std::nan(""), infinity, 1e9}) {
        try {
            ScaledRows(RowsOf(testPicture(300, 2)), QPoint(0, 0), scale);
            ADD_FAILURE() << "scale " << scale << " taken";
        } catch (const PictureError& error) {
            EXPECT_EQ(error.failure(), PictureFailure::InvalidPicture) << scale;
        }
    }
}

TEST(Scale, ScaleOneIsThePictureItself) {
    std::unique_ptr<PictureRows> rows = RowsOf(testPicture(5, 4));
    const PictureRows* original = rows.get();
    EXPECT_EQ(ScaledRows(std::move(rows), QPoint(3, 2), 1.0).get(), original);
}

TEST(Scale, MatchesPillowLanczosOnPremultipliedPixels) {
    if (!pillowAvailable())
        GTEST_SKIP() << "no /usr/bin/python3 with PIL";
    const QString script = QStringLiteral(TESSAPLY_PICTURE_TESTS_DIR "/pillow_lanczos.py");
    const struct {
        const char* name;
        QSize size;
        QPoint topLeft;
        double scale;
    } cases[] = {
        {"up 2", QSize(61, 47), QPoint(0, 0), 2.0},
        {"up 2, odd place", QSize(40, 33), QPoint(-3, 7), 2.0},
        {"down 0.5", QSize(90, 70), QPoint(3, 5), 0.5},
        {"down 0.37, grid off the picture's", QSize(101, 83), QPoint(-7, 11), 0.37},
        {"up 1.5", QSize(40, 50), QPoint(1, 2), 1.5},
        {"far down 0.05", QSize(200, 120), QPoint(13, 0), 0.05},
        {"one pixel up", QSize(1, 1), QPoint(2, 2), 3.0},
        {"down to one pixel", QSize(6, 3), QPoint(0, 1), 0.1},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = testPicture(c.size.width(), c.size.height());
        const QString in = dir.filePath("in.png"), out = dir.filePath("out.png");
        QFile::remove(out);
        ASSERT_TRUE(picture.save(in));
        QProcess pillow;
        pillow.start(kPython, {script, in, out, QString::number(c.scale, 'g', 17),
                               QString::number(c.topLeft.x()), QString::number(c.topLeft.y())});
        ASSERT_TRUE(pillow.waitForFinished(60000));
        ASSERT_EQ(pillow.exitCode(), 0) << pillow.readAllStandardError().toStdString();
        const QImage reference = QImage(out).convertToFormat(QImage::Format_RGBA8888);
        const QImage ours = scaled(picture, c.topLeft, c.scale);
        ASSERT_EQ(ours.size(), reference.size());
        EXPECT_EQ(ScaledRect(QRect(c.topLeft, c.size), c.scale).size(), ours.size());
        EXPECT_GE(psnr(premultiplied(ours), reference), 35.0);
    }
}

TEST(Scale, TransparentNeighboursLeaveNoFringe) {
    // A red square on transparent green: the green must not bleed in, nor
    // the edge darken, however the filter rings.
    QImage picture(24, 24, QImage::Format_RGBA8888);
    picture.fill(QColor(0, 255, 0, 0));
    for (int y = 6; y < 18; ++y)
        for (int x = 6; x < 18; ++x)
            picture.setPixelColor(x, y, QColor(255, 0, 0, 255));
    for (const double scale : {2.0, 0.5, 0.37, 1.5}) {
        const QImage out = scaled(picture, QPoint(1, 0), scale);
        int seen = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const uchar* p = out.constScanLine(y) + x * 4;
                if (p[3] == 0)
                    continue;
                ++seen;
                ASSERT_EQ(QColor(p[0], p[1], p[2]), QColor(255, 0, 0))
                    << "scale " << scale << " at " << x << "," << y << " alpha " << int(p[3]);
            }
        EXPECT_GT(seen, 0) << scale;
    }
}

TEST(Scale, BandsOfAnySizeGiveTheSameBytes) {
    const QImage picture = testPicture(53, 41);
    for (const double scale : {2.0, 0.5, 0.37, 1.5}) {
        const QImage whole = scaled(picture, QPoint(5, -2), scale, 1 << 20);
        for (const int band : {1, 7, 64})
            EXPECT_TRUE(scaled(picture, QPoint(5, -2), scale, band) == whole)
                << "scale " << scale << " band " << band;
    }
}

TEST(Scale, ReadsTheSourceOnlyAsFarAsTheRowsHandedOut) {
    for (const double scale : {2.0, 0.5, 0.1}) {
        auto source = std::make_unique<CountedRows>(300, 4000);
        const CountedRows* counted = source.get();
        std::unique_ptr<PictureRows> rows = ScaledRows(std::move(source), QPoint(0, 0), scale);
        std::vector<std::uint8_t> row(std::size_t(rows->width()) * 4);
        // Past the rows the filter reaches, no more than a band's worth ahead.
        const double reach = 3 * std::max(1.0, 1 / scale) + 1;
        constexpr int kSlack = 32;
        for (int y = 0; rows->rowsLeft() > 0; ++y) {
            rows->read(1, row.data(), row.size());
            ASSERT_LE(counted->rowsRead(), (y + 1) / scale + reach + kSlack)
                << "scale " << scale << " row " << y;
        }
    }
}
