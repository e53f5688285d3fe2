// Layer comps in the corpus against what psd-tools reads of them
// (tests/psd/psd_tools_comps.json, from tools/psd_reference.py --comps) and
// against the merged image the editor stored, which shows the comp applied
// last (pictures compared flattened onto white).
#include "psd/read/document.h"
#include "psd/read/layer_comps.h"
#include "psd/read/layer_rows.h"
#include "psd/render/render.h"
#include "tests/support/outside_corpus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

namespace {

const std::string kCorpus = TESSAPLY_CORPUS_DIR "/psd-tools/";
const QString kReference = QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/psd/psd_tools_comps.json");

std::vector<uint8_t> readAll(psd::LayerRows& rows) {
    std::vector<uint8_t> pixels(size_t(rows.width()) * size_t(rows.height()) * 4);
    const size_t stride = size_t(rows.width()) * 4;
    for (int y = 0; rows.rowsLeft() > 0;) {
        const int count = std::min(64, rows.rowsLeft());
        rows.read(count, pixels.data() + size_t(y) * stride, stride);
        y += count;
    }
    return pixels;
}

std::vector<uint8_t> rendered(const psd::Document& doc) {
    return readAll(*psd::renderRows(doc, psd::RenderScope{}));
}

struct Difference {
    double mean = 0;
    double p99 = 0;
};

Difference onWhiteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<float> d;
    d.reserve(a.size() / 4 * 3);
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) {
            const float x = a[i + c] * (a[i + 3] / 255.0f) + 255.0f * (1 - a[i + 3] / 255.0f);
            const float y = b[i + c] * (b[i + 3] / 255.0f) + 255.0f * (1 - b[i + 3] / 255.0f);
            d.push_back(std::fabs(x - y));
            sum += d.back();
        }
    std::sort(d.begin(), d.end());
    const size_t at = std::min(d.size() - 1, size_t(std::ceil(0.99 * double(d.size() - 1))));
    return {sum / double(d.size()), d[at]};
}

QJsonArray referenceFiles() {
    QFile file(kReference);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("files").toArray();
}

// A layer by its position path, "2-1" the first child of the second layer.
const psd::LayerNode* layerAt(const psd::Document& doc, const QString& path) {
    const std::vector<psd::LayerNode>* level = &doc.layers();
    const psd::LayerNode* node = nullptr;
    for (const QString& step : path.split('-')) {
        const size_t index = size_t(step.toInt() - 1);
        if (index >= level->size())
            return nullptr;
        node = &(*level)[index];
        level = &node->children;
    }
    return node;
}

// A group with its layers.
psd::RenderBounds shownAlone(const psd::Document& doc, const psd::LayerNode& layer) {
    std::vector<int> records;
    std::vector<const psd::LayerNode*> pending{&layer};
    while (!pending.empty()) {
        const psd::LayerNode* node = pending.back();
        pending.pop_back();
        records.push_back(node->recordIndex);
        for (const psd::LayerNode& child : node->children)
            pending.push_back(&child);
    }
    psd::RenderScope scope;
    scope.includes = [records](const psd::LayerNode& node) {
        return std::find(records.begin(), records.end(), node.recordIndex) != records.end();
    };
    return psd::shownBounds(doc, scope);
}

bool shownInTree(const psd::Document& doc, const QString& path) {
    QString prefix;
    for (const QString& step : path.split('-')) {
        prefix = prefix.isEmpty() ? step : prefix + '-' + step;
        if (!layerAt(doc, prefix)->visible)
            return false;
    }
    return true;
}

TEST(LayerCompsCorpus, ReferenceListsTheCorpusComps) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    const QJsonArray files = referenceFiles();
    ASSERT_EQ(files.size(), 2) << "layer_comps.psd and .psb";
    for (const QJsonValue& value : files) {
        const QJsonObject entry = value.toObject();
        const std::string path = entry.value("path").toString().toStdString();
        SCOPED_TRACE(path);
        auto doc = psd::Document::openFile(kCorpus + path);
        const psd::LayerComps& comps = psd::layerComps(*doc);
        const QJsonArray theirs = entry.value("comps").toArray();
        ASSERT_EQ(comps.comps.size(), size_t(theirs.size()));
        for (size_t i = 0; i < comps.comps.size(); ++i) {
            const QJsonObject comp = theirs[qsizetype(i)].toObject();
            EXPECT_EQ(comps.comps[i].id, uint32_t(comp.value("id").toDouble()));
            EXPECT_EQ(comps.comps[i].name, comp.value("name").toString().toStdString());
            EXPECT_EQ(comps.comps[i].comment, comp.value("comment").toString().toStdString());
            const int captured = comp.value("captured").toInt();
            EXPECT_EQ(comps.comps[i].visibility, (captured & 1) != 0);
            EXPECT_EQ(comps.comps[i].position, (captured & 2) != 0);
            EXPECT_EQ(comps.comps[i].appearance, (captured & 4) != 0);
        }
        ASSERT_TRUE(comps.lastApplied.has_value());
        EXPECT_EQ(*comps.lastApplied, uint32_t(entry.value("lastApplied").toDouble()));
    }
}

// Where the picture is the layers' above every layer the renderer names as
// not drawn (the face's bevel and shadow here), covering it fully.
std::vector<bool> drawnWhole(const psd::Document& doc) {
    int lowest = -1;
    const std::vector<psd::Unrendered> left = psd::unrenderedIn(doc, psd::RenderScope{});
    std::vector<const psd::LayerNode*> pending;
    for (const psd::LayerNode& layer : doc.layers())
        pending.push_back(&layer);
    while (!pending.empty()) {
        const psd::LayerNode* node = pending.back();
        pending.pop_back();
        for (const psd::Unrendered& u : left)
            if (u.layer == node->name)
                lowest = std::max(lowest, node->recordIndex);
        for (const psd::LayerNode& child : node->children)
            pending.push_back(&child);
    }
    psd::RenderScope above;
    above.includes = [lowest](const psd::LayerNode& node) { return node.recordIndex > lowest; };
    const std::vector<uint8_t> pixels = readAll(*psd::renderRows(doc, above));
    std::vector<bool> whole(pixels.size() / 4);
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = pixels[i * 4 + 3] == 255;
    return whole;
}

std::vector<uint8_t> within(const std::vector<uint8_t>& rgba, const std::vector<bool>& where) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < where.size(); ++i)
        if (where[i])
            out.insert(out.end(), rgba.begin() + std::ptrdiff_t(i * 4),
                       rgba.begin() + std::ptrdiff_t(i * 4 + 4));
    return out;
}

// The comp applied last is the document as stored: rendered in it, the
// document matches itself exactly, and the merged image far closer than
// any other comp wherever what the renderer leaves out does not show.
TEST(LayerCompsCorpus, LastAppliedCompIsTheStoredDocument) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    for (const char* file : {"layer_comps.psd", "layer_comps.psb"}) {
        SCOPED_TRACE(file);
        auto doc = psd::Document::openFile(kCorpus + file);
        const psd::LayerComps& comps = psd::layerComps(*doc);
        ASSERT_TRUE(comps.lastApplied.has_value());
        auto shown = psd::documentInComp(*doc, *comps.lastApplied);
        const std::vector<uint8_t> stored = rendered(*doc), inComp = rendered(*shown);
        size_t differing = 0;
        for (size_t i = 0; i < stored.size(); ++i)
            differing += stored[i] != inComp[i];
        EXPECT_EQ(differing, 0u) << "samples differing from the document rendered as stored";

        const std::vector<uint8_t> merged = readAll(*doc->mergedImageRows());
        const Difference whole = onWhiteDifference(inComp, merged);
        const std::vector<bool> clean = drawnWhole(*shown);
        const size_t cleanPixels = size_t(std::count(clean.begin(), clean.end(), true));
        ASSERT_GT(cleanPixels, clean.size() / 50) << "too little of the picture to judge";
        const Difference there = onWhiteDifference(within(inComp, clean), within(merged, clean));
        std::cout << file << ", last applied comp against the stored merged image: whole canvas"
                  << " mean " << whole.mean << ", 99th percentile " << whole.p99 << "; over the "
                  << cleanPixels << " pixels the layers above what is not drawn cover, mean "
                  << there.mean << ", 99th percentile " << there.p99 << "\n";
        // The renderer leaves out the face's bevel and shadow, and draws the
        // eyes' and mouth's edges a little off in the stored document too: the
        // comp is judged by how much closer it comes than the other comps.
        const std::vector<psd::Unrendered> unrendered = psd::unrenderedIn(*doc, {});
        EXPECT_FALSE(unrendered.empty());
        EXPECT_EQ(psd::unrenderedIn(*shown, {}).size(), unrendered.size());
        for (const psd::LayerComp& other : comps.comps) {
            if (other.id == *comps.lastApplied)
                continue;
            const std::vector<uint8_t> otherPixels = rendered(*psd::documentInComp(*doc, other.id));
            const Difference off =
                onWhiteDifference(within(otherPixels, clean), within(merged, clean));
            std::cout << file << ", comp " << other.name << " over the same pixels: mean "
                      << off.mean << ", 99th percentile " << off.p99 << "\n";
            EXPECT_GT(off.mean, 4 * there.mean) << other.name << " looks like the stored picture";
        }
    }
}

// Every comp shows the layers its states show and hides the others, and
// moves the layers its states move, as psd-tools reads the states.
TEST(LayerCompsCorpus, CompsShowHideAndMoveAsTheirStatesSay) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    const QJsonArray files = referenceFiles();
    ASSERT_FALSE(files.isEmpty());
    for (const QJsonValue& value : files) {
        const QJsonObject entry = value.toObject();
        const std::string path = entry.value("path").toString().toStdString();
        auto doc = psd::Document::openFile(kCorpus + path);
        for (const QJsonValue& compValue : entry.value("comps").toArray()) {
            const QJsonObject comp = compValue.toObject();
            const QString id = QString::number(qint64(comp.value("id").toDouble()));
            SCOPED_TRACE(path + ", comp " + comp.value("name").toString().toStdString());
            auto shown = psd::documentInComp(*doc, uint32_t(id.toLongLong()));
            int hidden = 0, revealed = 0, movedLayers = 0;
            for (const QJsonValue& layerValue : entry.value("layers").toArray()) {
                const QJsonObject layer = layerValue.toObject();
                const QString at = layer.value("path").toString();
                SCOPED_TRACE(at.toStdString() + " " + layer.value("name").toString().toStdString());
                const psd::LayerNode* before = layerAt(*doc, at);
                const psd::LayerNode* after = layerAt(*shown, at);
                ASSERT_TRUE(before && after);
                const QJsonObject state = layer.value("states").toObject().value(id).toObject();
                const bool visible = layer.value("visible").toBool();
                const bool expected =
                    state.contains("enab") ? state.value("enab").toBool() : visible;
                EXPECT_EQ(after->visible, expected);
                hidden += visible && !expected;
                revealed += !visible && expected;

                const QJsonArray offset = state.value("Ofst").toArray();
                const int dx = offset.isEmpty() ? 0 : offset[0].toInt();
                const int dy = offset.isEmpty() ? 0 : offset[1].toInt();
                movedLayers += dx != 0 || dy != 0;
                const QJsonArray bounds = layer.value("bounds").toArray();
                const bool empty = bounds[2].toInt() <= bounds[0].toInt();
                EXPECT_EQ(after->left, bounds[0].toInt() + (empty ? 0 : dx));
                EXPECT_EQ(after->top, bounds[1].toInt() + (empty ? 0 : dy));
                EXPECT_EQ(after->right, bounds[2].toInt() + (empty ? 0 : dx));
                EXPECT_EQ(after->bottom, bounds[3].toInt() + (empty ? 0 : dy));

                // What the renderer draws of the layer: nothing when hidden,
                // else where the stored document draws it, moved.
                const psd::RenderBounds drawn = shownAlone(*shown, *after);
                if (!shownInTree(*shown, at)) {
                    EXPECT_TRUE(drawn.empty());
                } else if (shownInTree(*doc, at) && !layer.value("group").toBool()) {
                    const psd::RenderBounds was = shownAlone(*doc, *before);
                    EXPECT_FALSE(drawn.empty());
                    EXPECT_EQ(drawn.left, was.left + dx);
                    EXPECT_EQ(drawn.top, was.top + dy);
                    EXPECT_EQ(drawn.width, was.width);
                    EXPECT_EQ(drawn.height, was.height);
                } else {
                    EXPECT_FALSE(drawn.empty());
                }
            }
            std::cout << path << ", " << comp.value("name").toString().toStdString() << ": hides "
                      << hidden << ", shows " << revealed << ", moves " << movedLayers
                      << " layers\n";
            if (comp.value("name").toString() == "Scary") {
                EXPECT_EQ(hidden + revealed, 4);
                EXPECT_EQ(movedLayers, 6);
            }
        }
    }
}

}  // namespace
