// Reads every corpus document with the engine and compares it with what psd-tools
// reads from it (tests/psd/psd_tools_manifest.json, made by tools/psd_reference.py):
// the layer tree, and every layer's pixels as 8-bit RGBA.
#include "psd/read/document.h"
#include "tests/support/outside_corpus.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <libdeflate.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// TESSAPLY_CORPUS_DIR must expand to a plain string literal, as the compiler joins it to the text
// beside it. The same goes for TESSAPLY_SOURCE_DIR below.
const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");
const QString kManifest = QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/psd/psd_tools_manifest.json");

// Where psd-tools is wrong, keyed by "file layer-path".
const std::map<std::string, std::string> kKnownDifferences = {
    {"cmyk-spot.psd 1",
     "psd-tools takes the first extra channel for transparency, but the document names all "
     "three extra channels as spot colours (blue, fluorescent pink, yellow); the engine keeps "
     "the merged image opaque"},
};

// Running totals for the whole corpus, filled by checkDocument and the functions it calls and
// printed at the end. Text in differences fails the test; text in knownDifferences is only
// printed. knownSeen holds the keys of kKnownDifferences that were met, so that entries no longer
// needed can be found.
struct Figures {
    int files = 0;
    int psdToolsOpened = 0;
    int engineOpened = 0;
    int treesEqual = 0;
    int layersCompared = 0;
    int layersExact = 0;
    int layersWithinTolerance = 0;
    std::vector<std::string> knownDifferences;
    std::vector<std::string> differences;
    std::set<std::string> knownSeen;
};

std::string describeNode(const QJsonObject& node) {
    return node.value("name").toString().toStdString() + " (" +
           node.value("type").toString().toStdString() + ")";
}

// Compares names, kinds, bounds and nesting; returns the first difference or "".
std::string compareTree(const QJsonArray& expected, const std::vector<psd::LayerNode>& actual,
                        const std::string& path) {
    // Equal counts are settled first, so expected[i] below is in range for each actual layer.
    if (size_t(expected.size()) != actual.size())
        return path + ": " + std::to_string(actual.size()) + " layers, psd-tools has " +
               std::to_string(expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        QJsonObject node = expected[int(i)].toObject();
        const psd::LayerNode& layer = actual[i];
        // Positions count from 1 and levels are joined by "-": the second child of the third
        // top-level layer is "3-2". comparePixelsOfTree builds its keys the same way.
        std::string here = path + std::to_string(i + 1);
        if (layer.name != node.value("name").toString().toStdString())
            return here + ": name \"" + layer.name + "\", psd-tools has " + describeNode(node);
        bool group = node.value("type").toString() == "LayerSet";
        if (layer.isGroup != group)
            return here + ": group/layer kind differs from " + describeNode(node);
        // A group is judged by its name, its kind and its children; its bounds are not compared.
        if (group) {
            std::string inner =
                compareTree(node.value("layers").toArray(), layer.children, here + "-");
            if (!inner.empty())
                return inner;
            continue;
        }
        // The manifest holds bounds as left, top, right, bottom.
        QJsonArray bounds = node.value("bounds").toArray();
        if (bounds[0].toInt() != layer.left || bounds[1].toInt() != layer.top ||
            bounds[2].toInt() != layer.right || bounds[3].toInt() != layer.bottom)
            return here + ": bounds differ from psd-tools for " + describeNode(node);
    }
    return {};
}

// Box averages over at most 16 x 16 cells, as tools/psd_reference.py makes them.
std::vector<double> thumbnail(const psd::Image& image) {
    const int cells = 16;
    int w = image.width, h = image.height;
    // The grid is never finer than the image, so each cell holds at least one pixel and the
    // division by n below is never by zero.
    int gw = std::min(w, cells), gh = std::min(h, cells);
    std::vector<double> out;
    for (int j = 0; j < gh; ++j) {
        for (int i = 0; i < gw; ++i) {
            // Cells meet without gaps or overlap, and differ in width by at most one pixel when w
            // does not divide evenly. With w = 20 and gw = 16, cell 2 covers column 2 alone and
            // cell 3 covers columns 3 and 4. The product is taken in 64 bits so a wide image
            // cannot overflow it.
            int x0 = int(int64_t(i) * w / gw), x1 = int(int64_t(i + 1) * w / gw);
            int y0 = int(int64_t(j) * h / gh), y1 = int(int64_t(j + 1) * h / gh);
            double sum[4] = {};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += image.pixels[(size_t(y) * w + x) * 4 + c];
            double n = double(x1 - x0) * (y1 - y0);
            for (double s : sum)
                out.push_back(s / n);
        }
    }
    // Values run row by row, four per cell in RGBA order, at most 16 * 16 * 4 = 1024.
    // comparePixels relies on this order when it sets them against the reference bytes.
    return out;
}

// "" when the layer matches, else why not. Sets exact when the CRC matched.
std::string comparePixels(const QJsonObject& expected, const psd::Image& image, bool& exact) {
    // Cleared first, so that each early return below leaves it false.
    exact = false;
    QJsonArray size = expected.value("size").toArray();
    if (!image.pixels)
        return "engine gives no pixels";
    // The sizes must agree before the CRC and the thumbnails mean anything; this also ties the
    // byte count below to the expected size.
    if (image.width != size[0].toInt() || image.height != size[1].toInt())
        return "size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
               " differs from psd-tools";
    size_t bytes = size_t(image.width) * image.height * 4;
    char crc[16];
    // Eight lowercase hex digits with leading zeros, the form the manifest's text is compared in;
    // a CRC of 0xab becomes "000000ab".
    std::snprintf(crc, sizeof crc, "%08x",
                  unsigned(libdeflate_crc32(0, image.pixels.get(), bytes)));
    if (expected.value("crc").toString().toStdString() == crc) {
        exact = true;
        return {};
    }
    // An entry without a tolerance reads as 0 here, so it has to match by CRC.
    int tolerance = expected.value("tolerance").toInt();
    if (tolerance == 0)
        return "pixels differ (8-bit, must be exact)";
    QByteArray reference = QByteArray::fromBase64(expected.value("thumb").toString().toLatin1());
    std::vector<double> mine = thumbnail(image);
    if (size_t(reference.size()) != mine.size())
        return "thumbnail size differs";
    double worst = 0;
    // QByteArray holds char, which may be signed: without the cast a level of 200 could read as
    // -56.
    for (size_t i = 0; i < mine.size(); ++i)
        worst = std::max(worst, std::abs(mine[i] - uint8_t(reference[int(i)])));
    // The reference holds whole levels while the averages here keep their fractions, hence the
    // extra half level. With a tolerance of 2, a worst difference of 2.5 passes and 2.6 does not.
    if (worst > tolerance + 0.5)
        return "averaged pixels differ by " + std::to_string(worst) + " levels, tolerance " +
               std::to_string(tolerance);
    return {};
}

// Runs after compareTree has found the two trees alike, so equal positions mean the same layer.
// Each problem is recorded and the walk goes on, so one bad layer does not hide the others.
void comparePixelsOfTree(const QJsonArray& expected, const std::vector<psd::LayerNode>& actual,
                         const psd::Document& doc, const std::string& file, const std::string& path,
                         Figures& figures) {
    for (size_t i = 0; i < actual.size() && i < size_t(expected.size()); ++i) {
        QJsonObject node = expected[int(i)].toObject();
        const psd::LayerNode& layer = actual[i];
        std::string key = file + " " + path + std::to_string(i + 1);
        if (layer.isGroup) {
            comparePixelsOfTree(node.value("layers").toArray(), layer.children, doc, file,
                                path + std::to_string(i + 1) + "-", figures);
            continue;
        }
        std::string problem;
        bool exact = false;
        try {
            psd::Image image = doc.decodeLayer(layer);
            // Only an explicit JSON null means that psd-tools has no pixels; a missing key is
            // undefined, not null, and would go on to the comparison.
            if (node.value("pixels").isNull()) {
                if (image.pixels)
                    problem = "engine gives pixels where psd-tools has none";
            } else {
                // Counted after decoding, so a layer whose decoding throws appears among the
                // differences but not in this figure.
                ++figures.layersCompared;
                problem = comparePixels(node.value("pixels").toObject(), image, exact);
            }
        } catch (const psd::Error& error) {
            problem = std::string("decoding fails: ") + error.what();
        }
        if (problem.empty()) {
            // A layer without pixels on both sides is right, but is counted neither as exact nor
            // as within tolerance.
            if (!node.value("pixels").isNull())
                ++(exact ? figures.layersExact : figures.layersWithinTolerance);
            continue;
        }
        // Only problems found in this function are looked up here; a difference in the tree or the
        // document's header is never excused.
        auto known = kKnownDifferences.find(key);
        if (known != kKnownDifferences.end()) {
            figures.knownSeen.insert(key);
            figures.knownDifferences.push_back(key + ": " + problem + " -- " + known->second);
        } else {
            figures.differences.push_back(key + " \"" + layer.name + "\": " + problem);
        }
    }
}

// A file psd-tools cannot read must still give a clean result or a clear error.
void checkUnreadable(const QString& path, const std::string& file, Figures& figures) {
    // Only psd::Error counts as a clear error. Another exception leaves this function and fails
    // the test.
    try {
        auto doc = psd::Document::openFile(path.toStdString());
        std::vector<const psd::LayerNode*> pending;
        for (const psd::LayerNode& layer : doc->layers())
            pending.push_back(&layer);
        // Walks the tree with a stack of pointers into the layers that doc owns, so doc has to
        // outlive the loop.
        while (!pending.empty()) {
            const psd::LayerNode* layer = pending.back();
            pending.pop_back();
            for (const psd::LayerNode& child : layer->children)
                pending.push_back(&child);
            // The image is dropped, as there is nothing to compare it with; what matters is that
            // decoding returns or throws psd::Error. Groups are decoded here too, unlike in
            // comparePixelsOfTree.
            doc->decodeLayer(*layer);
        }
        // Reached only once every layer has decoded, whereas checkDocument counts a file as soon
        // as it opens.
        ++figures.engineOpened;
        std::printf("  %s: psd-tools cannot open it; the engine reads %zu top-level layers\n",
                    file.c_str(), doc->layers().size());
    } catch (const psd::Error& error) {
        std::printf("  %s: psd-tools cannot open it; the engine says: %s\n", file.c_str(),
                    error.what());
    }
}

// Goes from opening to header, tree and pixels, and stops at the first stage that fails, since the
// later ones rest on it. Each such stop adds one difference.
void checkDocument(const QJsonObject& entry, Figures& figures) {
    std::string file = entry.value("path").toString().toStdString();
    QString path = kCorpus + "/" + entry.value("path").toString();
    if (!entry.value("opens").toBool()) {
        checkUnreadable(path, file, figures);
        return;
    }
    ++figures.psdToolsOpened;
    std::unique_ptr<psd::Document> doc;
    try {
        doc = psd::Document::openFile(path.toStdString());
    } catch (const psd::Error& error) {
        figures.differences.push_back(file + ": engine cannot open it: " + error.what());
        return;
    }
    ++figures.engineOpened;
    if (doc->width() != entry.value("width").toInt() ||
        doc->height() != entry.value("height").toInt() ||
        doc->depth() != entry.value("depth").toInt() ||
        psd::colorModeName(doc->mode()) != entry.value("mode").toString().toStdString()) {
        figures.differences.push_back(file + ": size, mode or depth differ");
        return;
    }
    QJsonArray layers = entry.value("layers").toArray();
    std::string treeProblem = compareTree(layers, doc->layers(), "");
    if (!treeProblem.empty()) {
        figures.differences.push_back(file + ": tree: " + treeProblem);
        return;
    }
    ++figures.treesEqual;
    comparePixelsOfTree(layers, doc->layers(), *doc, file, "", figures);
}

std::set<std::string> corpusFiles() {
    std::set<std::string> files;
    QDirIterator it(kCorpus, {"*.psd", "*.psb"}, QDir::Files, QDirIterator::Subdirectories);
    // Paths are made relative to the corpus, the form the manifest's "path" has, so that the test
    // can strike them off by plain string equality.
    while (it.hasNext())
        files.insert(QDir(kCorpus).relativeFilePath(it.next()).toStdString());
    return files;
}

TEST(ReaderConformance, EveryCorpusDocumentReadsAsPsdToolsReadsIt) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    QFile manifestFile(kManifest);
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly)) << kManifest.toStdString();
    QJsonArray entries =
        QJsonDocument::fromJson(manifestFile.readAll()).object().value("files").toArray();
    // Malformed JSON gives a null document and so an empty array, which would otherwise pass
    // without checking anything.
    ASSERT_FALSE(entries.isEmpty()) << "empty or unreadable manifest";

    // Starts as every document on disk and loses each one the manifest lists; what is left was
    // never compared, and fails the test.
    std::set<std::string> unlisted = corpusFiles();
    Figures figures;
    for (const QJsonValue& value : entries) {
        QJsonObject entry = value.toObject();
        unlisted.erase(entry.value("path").toString().toStdString());
        ++figures.files;
        checkDocument(entry, figures);
    }
    for (const std::string& file : unlisted)
        figures.differences.push_back(file + ": not in the manifest (run tools/psd_reference.py)");
    // An entry that was not met also fails, so the list of excuses cannot outlive its reasons.
    for (const auto& [key, reason] : kKnownDifferences)
        if (!figures.knownSeen.count(key))
            figures.differences.push_back(key + ": listed as a known difference but matches now");

    // The figures are printed before the expectations, so they show whether the test passes or
    // fails.
    std::printf("files: %d, opened by psd-tools: %d, opened by the engine: %d\n", figures.files,
                figures.psdToolsOpened, figures.engineOpened);
    std::printf("trees equal: %d of %d\n", figures.treesEqual, figures.psdToolsOpened);
    std::printf("layers compared: %d, equal: %d (exact %d, within tolerance %d)\n",
                figures.layersCompared, figures.layersExact + figures.layersWithinTolerance,
                figures.layersExact, figures.layersWithinTolerance);
    std::printf("known differences (psd-tools is wrong): %zu\n", figures.knownDifferences.size());
    for (const std::string& line : figures.knownDifferences)
        std::printf("  %s\n", line.c_str());
    std::printf("remaining differences: %zu\n", figures.differences.size());
    for (const std::string& line : figures.differences)
        std::printf("  %s\n", line.c_str());
    EXPECT_TRUE(figures.differences.empty());
    EXPECT_EQ(figures.treesEqual, figures.psdToolsOpened);
}

}  // namespace
