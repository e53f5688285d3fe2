// Every corpus layer's kind, every smart object and every linked file as the
// engine reads them, against what psd-tools reads (tests/psd/psd_tools_kinds.json,
// made by tools/psd_reference.py --kinds). Where the two disagree the engine's
// answer was judged, and the reason is kept below.
#include "psd/read/document.h"
#include "psd/read/layer_kind.h"
#include "psd/read/records.h"
#include "psd/read/smart_object.h"
#include "tests/support/outside_corpus.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");
// Kept in the source tree, while the documents it describes are looked up under kCorpus: each
// entry's "path" is relative to that directory.
const QString kReference = QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/psd/psd_tools_kinds.json");

// Where psd-tools' kind is wrong, keyed by "file layer-path".
const std::string kLegacyBrightness =
    "a brightness/contrast adjustment saved with only its older 'brit' block: psd-tools "
    "knows that adjustment by its 'CgEd' descriptor alone and falls back to pixels, but the "
    "record's flags say its pixels do not matter and 'brit' holds the adjustment's settings, "
    "which the renderer applies";
const std::map<std::string, std::string> kKindDisagreements = {
    {"adjustments/brightnesscontrast_legacy_cmyk.psd 1", kLegacyBrightness},
    {"adjustments/brightnesscontrast_legacy_grayscale.psd 1", kLegacyBrightness},
    {"adjustments/brightnesscontrast_legacy_rgb.psd 1", kLegacyBrightness},
};

// psd-tools names a layer by its class; ours for each.
std::optional<psd::LayerKind> kindOfPsdTools(const std::string& name) {
    using K = psd::LayerKind;
    // Several names share one kind, so the comparison is coarser than psd-tools' classes: a curves
    // layer taken for levels would still agree, as both are adjustments.
    static const std::map<std::string, K> kinds = {
        {"pixel", K::Pixel},
        {"group", K::Group},
        {"artboard", K::Artboard},
        {"type", K::Text},
        {"shape", K::Shape},
        {"smartobject", K::SmartObject},
        {"solidcolorfill", K::Fill},
        {"gradientfill", K::Fill},
        {"patternfill", K::Fill},
        {"brightnesscontrast", K::Adjustment},
        {"curves", K::Adjustment},
        {"exposure", K::Adjustment},
        {"levels", K::Adjustment},
        {"vibrance", K::Adjustment},
        {"huesaturation", K::Adjustment},
        {"colorbalance", K::Adjustment},
        {"blackandwhite", K::Adjustment},
        {"photofilter", K::Adjustment},
        {"channelmixer", K::Adjustment},
        {"colorlookup", K::Adjustment},
        {"invert", K::Adjustment},
        {"posterize", K::Adjustment},
        {"threshold", K::Adjustment},
        {"selectivecolor", K::Adjustment},
        {"gradientmap", K::Adjustment},
    };
    auto found = kinds.find(name);
    // A name outside the table gives no kind, which equals none of the engine's, so a new
    // psd-tools class shows up as a disagreement and does not pass unnoticed.
    return found == kinds.end() ? std::nullopt : std::optional<K>(found->second);
}

// A file that cannot be opened and one that is not valid JSON both end as an empty array. The
// tests therefore check that they had something to compare, or they would pass without looking at
// a single document.
QJsonArray referenceFiles() {
    QFile file(kReference);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("files").toArray();
}

// Every layer by its position path ("2-1": the second top-level layer's first child).
void byPath(const std::vector<psd::LayerNode>& layers, const std::string& prefix,
            std::map<std::string, const psd::LayerNode*>& out) {
    // Positions count from 1 and children extend their parent's path: the second layer's is "2",
    // its children get the prefix "2-", and the first of them becomes "2-1". The map keeps
    // addresses of the nodes, so the tree must stay in place while the map is used.
    for (size_t i = 0; i < layers.size(); ++i) {
        const std::string path = prefix + std::to_string(i + 1);
        out[path] = &layers[i];
        byPath(layers[i].children, path + "-", out);
    }
}

// The pointers in layers come from this document's own tree, so the two are kept together. Holding
// the document by unique_ptr leaves it where it is when an Opened is moved into the vector.
struct Opened {
    std::string file;
    QJsonObject entry;
    std::unique_ptr<psd::Document> doc;
    std::map<std::string, const psd::LayerNode*> layers;
};

// The documents psd-tools opens, opened by the engine; a document the engine
// cannot open is a failure of its own.
std::vector<Opened> openedDocuments() {
    std::vector<Opened> out;
    for (const QJsonValue& value : referenceFiles()) {
        const QJsonObject entry = value.toObject();
        // What psd-tools itself could not open has no reference to compare with, so the engine's
        // result for it is not looked at.
        if (!entry.value("opens").toBool())
            continue;
        Opened opened{entry.value("path").toString().toStdString(), entry, nullptr, {}};
        try {
            opened.doc = psd::Document::openFile(
                (kCorpus + "/" + entry.value("path").toString()).toStdString());
        } catch (const psd::Error& error) {
            // The failure is recorded without stopping, so the other documents are still compared.
            // A fatal ASSERT could not be used here in any case, as it needs a function that
            // returns void.
            ADD_FAILURE() << opened.file << ": " << error.what();
            continue;
        }
        // A document without layers: psd-tools lists none, the engine its merged image.
        if (!opened.doc->data().records.empty())
            byPath(opened.doc->layers(), "", opened.layers);
        out.push_back(std::move(opened));
    }
    return out;
}

std::string sha256(const psd::Document& doc, const psd::ByteRange& range) {
    // fromRawData() wraps the document's bytes without copying them, so the document must be alive
    // until the hash is taken. The range's offset counts from the start of the whole file, and the
    // result is lower-case hex, which the reference's spelling must match.
    const QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char*>(doc.data().bytes + range.offset), qsizetype(range.length));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Four characters as stored, NULs kept.
QString latin1(const std::string& tag) {
    // Comparing as QString keeps each stored byte one character. Turning the reference into a
    // std::string instead would make it UTF-8, where a byte such as 0xA9 becomes two and no longer
    // matches.
    return QString::fromLatin1(tag.data(), qsizetype(tag.size()));
}

// These words are the reference file's own spelling of the kinds, so changing one here makes the
// comparisons fail. The "?" after the switch stands for a value outside the enumeration.
const char* linkKindName(psd::LinkedFileKind kind) {
    switch (kind) {
    case psd::LinkedFileKind::Embedded:
        return "data";
    case psd::LinkedFileKind::External:
        return "external";
    case psd::LinkedFileKind::Alias:
        return "alias";
    }
    return "?";
}

TEST(KindConformance, EveryLayersKindAsPsdToolsHasIt) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    const std::vector<Opened> documents = openedDocuments();
    ASSERT_FALSE(documents.empty()) << "empty or unreadable " << kReference.toStdString();
    int layers = 0, agree = 0;
    std::map<std::string, int> byKind;
    std::set<std::string> knownSeen;
    for (const Opened& d : documents) {
        // Collects the paths psd-tools lists for this one document, so that the loop after the
        // comparison can find layers that the engine alone has.
        std::set<std::string> listed;
        for (const QJsonValue& value : d.entry.value("layers").toArray()) {
            const QJsonObject layer = value.toObject();
            const std::string path = layer.value("path").toString().toStdString();
            const std::string key = d.file + " " + path;
            const std::string theirs = layer.value("kind").toString().toStdString();
            listed.insert(path);
            ++layers;
            auto node = d.layers.find(path);
            if (node == d.layers.end()) {
                ADD_FAILURE() << key << ": the engine has no such layer";
                continue;
            }
            const psd::LayerKind ours = psd::kindOf(*d.doc, *node->second);
            const std::optional<psd::LayerKind> expected = kindOfPsdTools(theirs);
            // An optional without a value is unequal to every kind, so unknown names go on to the
            // disagreement check below.
            if (expected == ours) {
                ++agree;
                ++byKind[std::string(psd::layerKindName(ours))];
                continue;
            }
            const std::string seen = key + " \"" + node->second->name + "\": engine " +
                                     std::string(psd::layerKindName(ours)) + ", psd-tools " +
                                     theirs;
            auto known = kKindDisagreements.find(key);
            if (known == kKindDisagreements.end()) {
                ADD_FAILURE() << seen;
                continue;
            }
            knownSeen.insert(key);
            std::printf("  %s -- %s\n", seen.c_str(), known->second.c_str());
        }
        // The reverse direction. For a document without layer records the map was left empty, so
        // the merged image that the engine offers as a layer is not reported here.
        for (const auto& [path, node] : d.layers)
            if (!listed.count(path))
                ADD_FAILURE() << d.file << " " << path << ": psd-tools has no such layer";
    }
    // Keeps the list of judged cases honest: an entry whose layer now agrees, or whose file or
    // path is gone, fails until it is removed.
    for (const auto& [key, reason] : kKindDisagreements)
        EXPECT_TRUE(knownSeen.count(key)) << key << ": judged, but now agrees or is gone";
    std::printf("kinds: %d layers in %zu documents, %d agree with psd-tools, %zu judged apart\n",
                layers, documents.size(), agree, knownSeen.size());
    for (const auto& [kind, count] : byKind)
        std::printf("  %s: %d\n", kind.c_str(), count);
}

TEST(KindConformance, EverySmartObjectPlacesTheFilePsdToolsFinds) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    int compared = 0, embedded = 0;
    for (const Opened& d : openedDocuments()) {
        for (const QJsonValue& value : d.entry.value("layers").toArray()) {
            const QJsonObject layer = value.toObject();
            // Starts from the layers the reference marks as smart objects; one that the engine
            // alone takes for a smart object is caught by the kind test instead.
            if (!layer.contains("smartObject"))
                continue;
            const std::string key = d.file + " " + layer.value("path").toString().toStdString();
            const QJsonObject theirs = layer.value("smartObject").toObject();
            // An error stored in the reference ends the whole test, since there is no answer to
            // compare with, while an error from the engine below is recorded and the loop goes on.
            ASSERT_FALSE(theirs.contains("error"))
                << key << ": " << theirs.value("error").toString().toStdString();
            auto node = d.layers.find(layer.value("path").toString().toStdString());
            ASSERT_NE(node, d.layers.end()) << key;
            std::optional<psd::SmartObjectRef> ours;
            try {
                ours = psd::smartObjectOf(*d.doc, *node->second);
            } catch (const psd::Error& error) {
                ADD_FAILURE() << key << ": " << error.what();
                continue;
            }
            ++compared;
            ASSERT_TRUE(ours) << key;
            EXPECT_EQ(ours->uniqueId, theirs.value("uniqueId").toString().toStdString()) << key;
            // JSON null means psd-tools found no file for this object, and the engine must then
            // find none either. A missing key would be undefined, which isNull() does not accept,
            // so the checks below would run.
            if (theirs.value("file").isNull()) {
                EXPECT_EQ(ours->file, nullptr) << key;
                continue;
            }
            const QJsonObject file = theirs.value("file").toObject();
            ASSERT_NE(ours->file, nullptr) << key;
            EXPECT_EQ(linkKindName(ours->file->kind), file.value("kind").toString().toStdString())
                << key;
            EXPECT_EQ(ours->file->fileName, file.value("fileName").toString().toStdString()) << key;
            // JSON numbers are read as doubles, so the engine's size is converted as well; whole
            // numbers are exact up to 2^53 bytes.
            EXPECT_EQ(double(ours->file->size), file.value("fileSize").toDouble()) << key;
            // An embedded file's bytes lie in the document, so the stored length must equal the
            // stated size and the contents can be hashed.
            if (ours->file->embedded()) {
                ++embedded;
                EXPECT_EQ(double(ours->file->data.length), file.value("fileSize").toDouble())
                    << key;
                EXPECT_EQ(sha256(*d.doc, ours->file->data),
                          file.value("sha256").toString().toStdString())
                    << key;
            }
        }
    }
    std::printf("smart objects: %d compared with psd-tools, %d embedded (sizes and SHA-256)\n",
                compared, embedded);
    EXPECT_GT(compared, 0);
}

TEST(KindConformance, EveryLinkedFileAsPsdToolsListsIt) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    int files = 0, documents = 0;
    for (const Opened& d : openedDocuments()) {
        const QJsonArray theirs = d.entry.value("linkedFiles").toArray();
        // A pointer, because the reference that linkedFiles() returns has to be kept beyond the
        // try block.
        const std::vector<psd::LinkedFile>* ours = nullptr;
        try {
            ours = &psd::linkedFiles(*d.doc);
        } catch (const psd::Error& error) {
            ADD_FAILURE() << d.file << ": " << error.what();
            continue;
        }
        // Files are paired by position, so the order must agree too. The fatal check on the counts
        // keeps theirs[i] within the array.
        ASSERT_EQ(ours->size(), size_t(theirs.size())) << d.file;
        documents += !ours->empty();
        for (size_t i = 0; i < ours->size(); ++i, ++files) {
            const psd::LinkedFile& mine = (*ours)[i];
            const QJsonObject file = theirs[qsizetype(i)].toObject();
            const std::string key = d.file + " linked file " + std::to_string(i + 1);
            EXPECT_EQ(linkKindName(mine.kind), file.value("kind").toString().toStdString()) << key;
            EXPECT_EQ(mine.version, uint32_t(file.value("version").toInt())) << key;
            EXPECT_EQ(mine.uniqueId, file.value("uniqueId").toString().toStdString()) << key;
            EXPECT_EQ(mine.fileName, file.value("fileName").toString().toStdString()) << key;
            EXPECT_EQ(latin1(mine.fileType), file.value("fileType").toString()) << key;
            EXPECT_EQ(latin1(mine.creator), file.value("creator").toString()) << key;
            EXPECT_EQ(double(mine.data.length), file.value("dataLength").toDouble()) << key;
            // Hash and size are compared just where the reference gives them. The other fields
            // have no such guard: a missing key reads as an empty string or 0, and the engine must
            // then hold the same.
            if (file.contains("sha256")) {
                EXPECT_EQ(sha256(*d.doc, mine.data), file.value("sha256").toString().toStdString())
                    << key;
            }
            if (file.contains("fileSize")) {
                EXPECT_EQ(double(mine.size), file.value("fileSize").toDouble()) << key;
            }
            EXPECT_EQ(mine.fullPath, file.value("fullPath").toString().toStdString()) << key;
            EXPECT_EQ(mine.relativePath, file.value("relPath").toString().toStdString()) << key;
        }
    }
    std::printf("linked files: %d in %d documents, each as psd-tools lists it\n", files, documents);
    // Without this the test would pass when the reference is unreadable or lists no linked files,
    // as the loops would have nothing to check.
    EXPECT_GT(files, 0);
}

}  // namespace
