// Layers read a band at a time: whatever the band, the pixels are those of
// the whole-layer decode (which the conformance test holds against
// psd-tools), for every compression, depth and colour mode of the corpus.
#include "psd/read/layer_rows.h"
#include "psd/read/document.h"
#include "psd/read/records.h"
#include "tests/support/outside_corpus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");

// Every document of the corpus that opens, with its path; the damaged ones
// are left to the reader's own tests.
void forEachDocument(const std::function<void(const QString&, const psd::Document&)>& visit) {
    QDirIterator it(kCorpus, {"*.psd", "*.psb"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        std::unique_ptr<psd::Document> doc;
        try {
            doc = psd::Document::openFile(QFile::encodeName(path).toStdString());
        } catch (const psd::Error&) {
            continue;
        }
        visit(path, *doc);
    }
}

void forEachLayer(const std::vector<psd::LayerNode>& layers,
                  const std::function<void(const psd::LayerNode&)>& visit) {
    for (const psd::LayerNode& layer : layers) {
        if (layer.isGroup)
            forEachLayer(layer.children, visit);
        else
            visit(layer);
    }
}

// The layer read in bands of `band` rows into rows `gap` bytes longer than a
// pixel row; ZIP channels inflated whole up to `inflateWholeBytes`, else as they go.
std::vector<uint8_t> readInBands(const psd::Document& doc, const psd::LayerNode& layer, int band,
                                 size_t gap,
                                 uint64_t inflateWholeBytes = psd::kInflateWholeChannelBytes) {
    std::unique_ptr<psd::LayerRows> rows = doc.layerRows(layer, inflateWholeBytes);
    if (!rows)
        return {};
    const size_t rowBytes = size_t(rows->width()) * 4;
    const size_t stride = rowBytes + gap;
    std::vector<uint8_t> spaced(stride * size_t(rows->height()));
    for (int top = 0; rows->rowsLeft() > 0;) {
        const int count = std::min(band, rows->rowsLeft());
        rows->read(count, spaced.data() + size_t(top) * stride, stride);
        top += count;
    }
    std::vector<uint8_t> packed;
    for (int y = 0; y < rows->height(); ++y)
        packed.insert(packed.end(), spaced.begin() + std::ptrdiff_t(size_t(y) * stride),
                      spaced.begin() + std::ptrdiff_t(size_t(y) * stride + rowBytes));
    return packed;
}

}  // namespace

TEST(LayerRows, EveryBandGivesThePixelsOfTheWholeLayer) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    std::set<std::string> kinds;  // compressions, depths and modes met, for the record
    int compared = 0;
    forEachDocument([&](const QString& path, const psd::Document& document) {
        const psd::Document* doc = &document;
        forEachLayer(doc->layers(), [&](const psd::LayerNode& layer) {
            SCOPED_TRACE(path.toStdString() + ": " + layer.name);
            psd::Image whole;
            try {
                whole = doc->decodeLayer(layer);
            } catch (const psd::Error& e) {
                // A layer that cannot be read whole cannot be read in bands either.
                EXPECT_THROW(readInBands(*doc, layer, 7, 0), psd::Error);
                EXPECT_THROW(readInBands(*doc, layer, 7, 0, 0), psd::Error);
                return;
            }
            if (!whole.pixels) {
                EXPECT_EQ(doc->layerRows(layer), nullptr);
                return;
            }
            const std::vector<uint8_t> expected(
                whole.pixels.get(), whole.pixels.get() + size_t(whole.width) * whole.height * 4);
            for (const auto& [band, gap] : {std::pair{1, 0}, {7, 12}})
                EXPECT_TRUE(readInBands(*doc, layer, band, size_t(gap)) == expected)
                    << "bands of " << band;
            EXPECT_TRUE(readInBands(*doc, layer, 7, 0, 0) == expected) << "ZIP streamed";
            kinds.insert(std::to_string(doc->depth()) + "-bit " + colorModeName(doc->mode()));
            ++compared;
        });
    });
    std::printf("layers compared: %d, in %zu depths and modes\n", compared, kinds.size());
    EXPECT_GT(compared, 500);
}

namespace {

// Every sample of a record's rows read as `samples`, in `colours`, in bands of 5.
template <typename Sample>
std::vector<Sample> readRecord(const psd::Document& doc, const psd::LayerRecord& record,
                               psd::RowColours colours, psd::RowSamples samples) {
    std::unique_ptr<psd::LayerRows> rows =
        psd::openRecordRows(doc.data(), record, psd::kInflateWholeChannelBytes,
                            psd::MaskDensity::Applied, colours, samples);
    if (!rows)
        return {};
    const size_t pixel = colours == psd::RowColours::StoredCmyk ? 5 : 4;
    std::vector<Sample> out(size_t(rows->width()) * size_t(rows->height()) * pixel);
    const size_t stride = size_t(rows->width()) * pixel * sizeof(Sample);
    for (int top = 0; rows->rowsLeft() > 0;) {
        const int count = std::min(5, rows->rowsLeft());
        rows->read(count, reinterpret_cast<uint8_t*>(out.data()) + size_t(top) * stride, stride);
        top += count;
    }
    return out;
}

}  // namespace

// A deeper document's layers read in 16 bits are its 8-bit reading with the
// precision the file holds kept, masks and all, whatever the colours.
TEST(LayerRows, SixteenBitSamplesKeepWhatEightBitsRound) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    int compared = 0;
    long finer = 0;  // 16-bit samples no 8-bit value gives
    forEachDocument([&](const QString& path, const psd::Document& doc) {
        if (doc.depth() < 16)
            return;
        for (const psd::LayerRecord& record : doc.data().records) {
            for (const psd::RowColours colours :
                 {psd::RowColours::Rgba, psd::RowColours::StoredCmyk}) {
                SCOPED_TRACE(path.toStdString());
                std::vector<uint8_t> narrow;
                try {
                    narrow = readRecord<uint8_t>(doc, record, colours, psd::RowSamples::Eight);
                } catch (const psd::Error&) {
                    continue;  // damaged layers have tests of their own
                }
                const std::vector<uint16_t> wide =
                    readRecord<uint16_t>(doc, record, colours, psd::RowSamples::Sixteen);
                ASSERT_EQ(wide.size(), narrow.size());
                for (size_t i = 0; i < wide.size(); ++i) {
                    const int rounded = int((uint32_t(wide[i]) * 255 + 32767) / 65535);
                    ASSERT_LE(std::abs(rounded - int(narrow[i])), 1) << "sample " << i;
                    finer += wide[i] % 257 != 0;
                }
                compared += !wide.empty();
            }
        }
    });
    EXPECT_GT(compared, 10);
    EXPECT_GT(finer, 0);
}
