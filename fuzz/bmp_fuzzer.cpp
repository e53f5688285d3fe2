// Reads a bitmap from bytes as a user's file is read. A picture or a
// PictureError for a bad picture (or one too large for memory) are the only
// outcomes; anything else is a finding.
#include "pictures/bmp_reader.h"
#include "pictures/picture_error.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kShownName = QStringLiteral("fuzz.bmp");

[[noreturn]] void fail(const char* why, const QString& detail = {}) {
    std::fprintf(stderr, "bmp_fuzzer: %s %s\n", why, qPrintable(detail));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QImage image;
    try {
        image = ReadBmpData(QByteArrayView(data, qsizetype(size)), kShownName);
    } catch (const PictureError& e) {
        if (e.failure() != PictureFailure::InvalidPicture &&
            e.failure() != PictureFailure::OutOfMemory)
            fail("unexpected kind of failure", e.description());
        if (!e.description().contains(kShownName))
            fail("the error doesn't name the picture:", e.description());
        return 0;
    }
    if (image.isNull())
        fail("no picture and no error");
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        fail("unexpected picture format");
    // Touch the last byte so a buffer shorter than promised is caught.
    volatile uchar last = image.constScanLine(image.height() - 1)[image.bytesPerLine() - 1];
    (void)last;
    return 0;
}
