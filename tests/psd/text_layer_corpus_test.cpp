// Every type layer of the corpus read by the engine and compared with what psd-tools
// reads (tests/psd/psd_tools_texts.json, made by tools/psd_reference.py --texts): which
// layers are type layers, their text, and each style run's text, font and stored size.
#include "psd/read/document.h"
#include "psd/read/text_layer.h"
#include "psd/text_encoding.h"
#include "tests/support/outside_corpus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");
const QString kTexts = QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/psd/psd_tools_texts.json");

// Where the two readings differ for a known reason, keyed by "file layer-path".
const std::map<std::string, std::string> kKnownDifferences = {};

void collect(const std::vector<psd::LayerNode>& layers, const std::string& prefix,
             std::map<std::string, const psd::LayerNode*>& out) {
    for (size_t i = 0; i < layers.size(); ++i) {
        const std::string path = prefix + std::to_string(i + 1);
        if (layers[i].isGroup)
            collect(layers[i].children, path + "-", out);
        else
            out[path] = &layers[i];
    }
}

// The code points [start, start + length) of UTF-8 text.
std::string codePoints(const std::string& text, size_t start, size_t length) {
    size_t at = 0;
    auto advance = [&](size_t points) {
        for (; points > 0 && at < text.size(); --points)
            at += psd::decodeUtf8(text, at).length;
    };
    advance(start);
    const size_t from = at;
    advance(length);
    return text.substr(from, at - from);
}

// The first difference between psd-tools' reading of a layer and the engine's; "".
std::string compare(const QJsonObject& expected, const psd::TextLayer& read) {
    const std::string text = expected["text"].toString().toStdString();
    if (read.text != text)
        return "text \"" + read.text + "\", psd-tools has \"" + text + "\"";
    if (expected["runs"].isNull())
        return "";  // psd-tools could not read the engine data: the text alone
    // psd-tools' runs as stored: the last paragraph end is not in the text, and a run
    // that covers nothing of the text is none.
    std::vector<QJsonObject> runs;
    const QJsonArray stored = expected["runs"].toArray();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        QJsonObject run = stored[i].toObject();
        std::string covered = run["text"].toString().toStdString();
        if (i == stored.size() - 1 && !covered.empty() && covered.back() == '\n')
            covered.pop_back();
        if (covered.empty())
            continue;
        run["text"] = QString::fromStdString(covered);
        runs.push_back(run);
    }
    if (runs.size() != read.styles.size())
        return std::to_string(read.styles.size()) + " style runs, psd-tools has " +
               std::to_string(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const psd::TextStyleRun& run = read.styles[i];
        const std::string covered = codePoints(read.text, run.start, run.length);
        const std::string where = "run " + std::to_string(i + 1) + ": ";
        if (covered != runs[i]["text"].toString().toStdString())
            return where + "covers \"" + covered + "\", psd-tools' \"" +
                   runs[i]["text"].toString().toStdString() + "\"";
        if (run.font != runs[i]["font"].toString().toStdString())
            return where + "font " + run.font + ", psd-tools has " +
                   runs[i]["font"].toString().toStdString();
        if (run.size != runs[i]["size"].toDouble())
            return where + "size " + std::to_string(run.size) + ", psd-tools has " +
                   std::to_string(runs[i]["size"].toDouble());
    }
    return "";
}

TEST(TextLayerCorpus, EveryTypeLayerReadsAsPsdToolsReadsIt) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    QFile file(kTexts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kTexts.toStdString();
    const QJsonArray files = QJsonDocument::fromJson(file.readAll()).object()["files"].toArray();
    ASSERT_FALSE(files.isEmpty());
    int typeLayers = 0, matched = 0, runs = 0;
    std::vector<std::string> known, differences;
    for (const QJsonValue& entry : files) {
        const QJsonObject f = entry.toObject();
        const std::string name = f["path"].toString().toStdString();
        std::unique_ptr<psd::Document> doc;
        try {
            doc = psd::Document::openFile((kCorpus + "/" + f["path"].toString()).toStdString());
        } catch (const psd::Error& e) {
            if (!f["layers"].toArray().isEmpty())
                differences.push_back(name + ": does not open: " + e.what());
            continue;
        }
        std::map<std::string, const psd::LayerNode*> layers;
        collect(doc->layers(), "", layers);
        std::map<std::string, QJsonObject> expected;
        for (const QJsonValue& layer : f["layers"].toArray())
            expected[layer.toObject()["path"].toString().toStdString()] = layer.toObject();
        for (const auto& [path, node] : layers) {
            const std::string key = name + " " + path;
            std::string difference;
            std::optional<psd::TextLayer> read;
            try {
                read = psd::textOf(*doc, *node);
            } catch (const psd::Error& e) {
                difference = std::string("refused: ") + e.what();
            }
            const auto it = expected.find(path);
            if (it == expected.end()) {
                if (read || !difference.empty())
                    differences.push_back(key + ": a type layer psd-tools does not see");
                continue;
            }
            ++typeLayers;
            if (difference.empty() && !read)
                difference = "no type layer";
            if (difference.empty())
                difference = compare(it->second, *read);
            if (difference.empty()) {
                ++matched;
                runs += int(read->styles.size());
            } else if (kKnownDifferences.count(key)) {
                known.push_back(key + ": " + difference);
            } else {
                differences.push_back(key + ": " + difference);
            }
            expected.erase(it);
        }
        for (const auto& [path, layer] : expected)
            differences.push_back(name + " " + path + ": psd-tools' type layer not found");
    }
    std::printf("type layers %d, matched %d (%d style runs), known differences %zu\n", typeLayers,
                matched, runs, known.size());
    for (const std::string& k : known)
        std::printf("  known: %s\n", k.c_str());
    EXPECT_GT(typeLayers, 0);
    for (const std::string& d : differences)
        ADD_FAILURE() << d;
}

}  // namespace
