#include "pictures/large_buffer.h"

#include <gtest/gtest.h>

namespace {

// 2^26 pixels of 32 bits make a row QImage refuses, though its 256 MiB buffer
// can be had: the buffer must go back (the sanitizer build's leak check sees it).
TEST(NewLargeImage, ASizeQImageRefusesGivesNoPictureAndKeepsNoBuffer) {
    EXPECT_TRUE(NewLargeImage(1 << 26, 1, QImage::Format_RGB32).isNull());
}

TEST(NewLargeImage, MakesAPictureOfTheSizeAskedThatOwnsItsPixels) {
    QImage image = NewLargeImage(1001, 1003, QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1001, 1003));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    image.fill(Qt::red);
    EXPECT_EQ(image.pixel(1000, 1002), qRgb(255, 0, 0));
}

}  // namespace
