// Every type layer of the corpus read by the engine and compared with what psd-tools
// reads (tests/psd/psd_tools_texts.json, made by tools/psd_reference.py --texts): which
// layers are type layers, their text, each style run's text, font, stored size, colour and
// style, each paragraph run's alignment and a paragraph text's frame.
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

// Drives the engine over each PSD listed in a JSON reference and tells apart layers that match,
// layers excused as known differences and real mismatches. The test flattens a document's layer
// tree into a map from path to node, builds a second map of the reference's type layers under the
// same paths, then walks the first and strikes what it finds from the second. The compare
// functions return a description of a difference, with the empty string meaning equal, so they
// chain until one speaks. Mismatches are gathered over the whole corpus and reported together at
// the end.
const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");
const QString kTexts = QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/psd/psd_tools_texts.json");

// Where the two readings differ for a known reason, keyed by "file layer-path".
const std::map<std::string, std::string> kKnownDifferences = {};

// Paths count from 1 and join levels with "-": the third child of the second top-level group is
// "2-3". A group adds only its children, never itself. The pointers refer to the nodes in
// `layers`, so the document must outlive `out`.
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

// psd-tools' runs as stored: the last paragraph end is not in the text, and a run that
// covers nothing of the text is none.
std::vector<QJsonObject> coveringRuns(const QJsonArray& stored) {
    std::vector<QJsonObject> runs;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        QJsonObject run = stored[i].toObject();
        std::string covered = run["text"].toString().toStdString();
        // Only the last stored run loses a newline; earlier ones keep theirs, since those
        // paragraph ends are part of the text. A last run "ab\n" becomes "ab", and a last run "\n"
        // becomes empty and is dropped below.
        if (i == stored.size() - 1 && !covered.empty() && covered.back() == '\n')
            covered.pop_back();
        if (covered.empty())
            continue;
        run["text"] = QString::fromStdString(covered);
        runs.push_back(run);
    }
    return runs;
}

// For messages only; the comparisons work on the full doubles. Nine significant digits with sign
// and exponent fit well within the buffer.
std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// psd-tools' value under `key` against the engine's, where psd-tools found one.
std::string compareValue(const QJsonObject& expected, const char* key, double read) {
    const QJsonValue v = expected[key];
    // A key that is absent or null in the reference counts as no difference, whatever the engine
    // read.
    if (v.isNull() || v.isUndefined())
        return "";
    const double want = v.isBool() ? double(v.toBool()) : v.toDouble();
    if (read == want)
        return "";
    return std::string(key) + " " + numberText(read) + ", psd-tools has " + numberText(want);
}

// The editor's stored justification of each alignment.
int storedJustification(psd::TextAlignment alignment) { return int(alignment); }

std::string compareStyles(const QJsonObject& expected, const psd::TextLayer& read) {
    const std::vector<QJsonObject> runs = coveringRuns(expected["runs"].toArray());
    // Equal counts are required first, because the loop pairs the two lists by index.
    if (runs.size() != read.styles.size())
        return std::to_string(read.styles.size()) + " style runs, psd-tools has " +
               std::to_string(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const psd::TextStyleRun& run = read.styles[i];
        const QJsonObject& want = runs[i];
        // The engine gives ranges in code points and the reference gives text, so the range is
        // turned into the text it covers before the two are compared.
        const std::string covered = codePoints(read.text, run.start, run.length);
        const std::string where = "style run " + std::to_string(i + 1) + ": ";
        if (covered != want["text"].toString().toStdString())
            return where + "covers \"" + covered + "\", psd-tools' \"" +
                   want["text"].toString().toStdString() + "\"";
        if (run.font != want["font"].toString().toStdString())
            return where + "font " + run.font + ", psd-tools has " +
                   want["font"].toString().toStdString();
        // Property differences of one run are collected into one message, while a wrong range or
        // font returns at once. The first run that differs ends the comparison.
        std::string difference = compareValue(want, "size", run.size);
        difference += compareValue(want, "tracking", run.tracking);
        difference += compareValue(want, "autoLeading", run.autoLeading);
        // The leading value is compared only where the engine reads automatic leading as off; a
        // disagreement about the flag itself is already noted above.
        if (!run.autoLeading)
            difference += compareValue(want, "leading", run.leading);
        difference += compareValue(want, "fauxBold", run.fauxBold);
        difference += compareValue(want, "fauxItalic", run.fauxItalic);
        difference += compareValue(want, "underline", run.underline);
        difference += compareValue(want, "strikethrough", run.strikethrough);
        // A run without a fill in the reference is not checked for one in the engine's reading.
        if (want.contains("fill")) {
            const QJsonArray argb = want["fill"].toArray();
            if (!run.fill)
                return where + "no fill, psd-tools has one";
            // Alpha comes first, to follow the order of the reference's array; component 1 in a
            // message is therefore red.
            const double got[] = {run.fill->alpha, run.fill->red, run.fill->green, run.fill->blue};
            for (qsizetype c = 0; c < 4; ++c)
                if (got[c] != argb[c].toDouble())
                    difference += "fill component " + std::to_string(c) + " " + numberText(got[c]) +
                                  ", psd-tools has " + numberText(argb[c].toDouble());
        }
        if (!difference.empty())
            return where + difference;
    }
    return "";
}

std::string compareParagraphs(const QJsonObject& expected, const psd::TextLayer& read) {
    const std::vector<QJsonObject> runs = coveringRuns(expected["paragraphs"].toArray());
    if (runs.size() != read.paragraphs.size())
        return std::to_string(read.paragraphs.size()) + " paragraph runs, psd-tools has " +
               std::to_string(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const psd::TextParagraphRun& run = read.paragraphs[i];
        const std::string where = "paragraph run " + std::to_string(i + 1) + ": ";
        const std::string covered = codePoints(read.text, run.start, run.length);
        if (covered != runs[i]["text"].toString().toStdString())
            return where + "covers \"" + covered + "\", psd-tools' \"" +
                   runs[i]["text"].toString().toStdString() + "\"";
        // The alignment is compared as the enumerator's own number, so the values of
        // `psd::TextAlignment` have to stay equal to the stored justification numbers.
        const std::string difference =
            compareValue(runs[i], "justification", double(storedJustification(run.alignment)));
        if (!difference.empty())
            return where + difference;
    }
    return "";
}

std::string compareBox(const QJsonObject& expected, const psd::TextLayer& read) {
    const QJsonValue box = expected["box"];
    // True when exactly one side has a frame. A missing key is undefined rather than null in Qt
    // and would count as a frame, so the reference must write null for point text.
    if (box.isNull() != !read.box)
        return read.box ? "a frame, psd-tools has none" : "no frame, psd-tools has one";
    if (!read.box)
        return "";
    const QJsonArray want = box.toArray();
    const double got[] = {read.box->left, read.box->top, read.box->right, read.box->bottom};
    for (qsizetype i = 0; i < 4; ++i)
        if (got[i] != want[i].toDouble())
            return "frame side " + std::to_string(i) + " " + numberText(got[i]) +
                   ", psd-tools has " + numberText(want[i].toDouble());
    return "";
}

// The first difference between psd-tools' reading of a layer and the engine's; "".
std::string compare(const QJsonObject& expected, const psd::TextLayer& read) {
    // The text goes first because the run ranges compared later are positions in it.
    const std::string text = expected["text"].toString().toStdString();
    if (read.text != text)
        return "text \"" + read.text + "\", psd-tools has \"" + text + "\"";
    if (expected["runs"].isNull())
        return "";  // psd-tools could not read the engine data: the text alone
    std::string difference = compareStyles(expected, read);
    if (difference.empty())
        difference = compareParagraphs(expected, read);
    if (difference.empty())
        difference = compareBox(expected, read);
    return difference;
}

TEST(TextLayerCorpus, EveryTypeLayerReadsAsPsdToolsReadsIt) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    QFile file(kTexts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kTexts.toStdString();
    const QJsonArray files = QJsonDocument::fromJson(file.readAll()).object()["files"].toArray();
    // Unparsable JSON also ends up as an empty array here, and the loop over it would check
    // nothing.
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
            // A file the engine refuses counts as a difference only if the reference lists type
            // layers in it.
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
                // Being refused counts here like being read: a layer the reference does not list
                // must give an empty result without an error.
                if (read || !difference.empty())
                    differences.push_back(key + ": a type layer psd-tools does not see");
                continue;
            }
            ++typeLayers;
            // Turns an empty result into a difference, so that `*read` below is reached only when
            // there is a value.
            if (difference.empty() && !read)
                difference = "no type layer";
            if (difference.empty())
                difference = compare(it->second, *read);
            if (difference.empty()) {
                ++matched;
                runs += int(read->styles.size());
            } else if (kKnownDifferences.count(key)) {
                // An entry excuses whatever difference its layer shows, not one particular
                // difference. With the table empty, every difference fails the test.
                known.push_back(key + ": " + difference);
            } else {
                differences.push_back(key + ": " + difference);
            }
            // Whatever is left in `expected` after the loop was never met among the document's
            // layers and is reported below.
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
    // Non-fatal failures, so one run shows all the mismatches.
    for (const std::string& d : differences)
        ADD_FAILURE() << d;
}

}  // namespace
