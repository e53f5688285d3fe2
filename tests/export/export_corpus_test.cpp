// Every outside document psd-tools opens, exported in each format with the
// real engine in one run, as a user would: the files written are, in number
// and name, one per layer psd-tools gives pixels, and every error box is one
// the layers' own trees call for.
#include "export/window/document_engine.h"
#include "tests/export/export_fixture.h"
#include "tests/support/outside_corpus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace {

const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");
const QString kManifest = QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/psd/psd_tools_manifest.json");

struct Box {
    int line;
    QString start;  // how its text begins; empty: any description
    friend bool operator==(const Box&, const Box&) = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << box.line << " \"" << box.start.toStdString() << "\"";
}

struct FormatCase {
    const char* name;
    OutputFormat format;
    const char* ext;
    std::vector<int> lines;  // the steps of a layer's save, the first one writing
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// What the run must do, worked out from psd-tools' trees alone.
class Expectation {
public:
    explicit Expectation(const FormatCase& format) : format_(format) {}

    void document(const QString& path, const QJsonArray& layers) {
        QString base = path.section('/', -1);
        base = base.left(base.lastIndexOf('.'));
        for (int k = 1; k <= layers.size(); ++k) {
            const QJsonObject layer = layers[k - 1].toObject();
            const QString name = layer.value("name").toString();
            if (layer.value("type").toString() == "LayerSet") {
                if (!usable(name))
                    boxes.push_back({140, refusal(name)});
                else if (!group(base + "_" + name, layer.value("layers").toArray()))
                    boxes.push_back({140, {}});
                continue;
            }
            if (!usable(name)) {
                boxes.push_back({format_.lines.front(), refusal(name)});
                continue;
            }
            claim(base, k, name);
            if (layer.value("pixels").isObject())
                continue;
            // A top-level layer without pixels: every step of its save is reported.
            for (size_t i = 0; i < format_.lines.size(); ++i)
                boxes.push_back(
                    {format_.lines[i],
                     i == 0 ? "The layer \"" + name + "\" has no pixels to save" : QString()});
        }
    }

    std::set<QString> files;
    std::vector<Box> boxes;

private:
    // False when the walk of the group stops at a refused name.
    bool group(const QString& prefix, const QJsonArray& layers) {
        for (int k = 1; k <= layers.size(); ++k) {
            const QJsonObject layer = layers[k - 1].toObject();
            const QString name = layer.value("name").toString();
            if (!usable(name))
                return false;
            if (layer.value("type").toString() == "LayerSet") {
                if (!group(prefix + "_" + name, layer.value("layers").toArray()))
                    return false;
            } else if (layer.value("pixels").isObject()) {
                claim(prefix, k, name);
            }
        }
        return true;
    }

    void claim(const QString& prefix, int index, const QString& name) {
        const QString stem = prefix + "_" + QString::number(index) + "_" + name;
        QString file = stem + "." + format_.ext;
        for (int n = 2; claimed_.count(file); ++n)
            file = stem + QStringLiteral(" (%1).").arg(n) + format_.ext;
        claimed_.insert(file);
        // A top-level layer without pixels claims its name but writes nothing.
        files.insert(file);
    }

    static bool usable(const QString& name) {
        return !name.contains('/') && !name.contains(QChar(u'\0'));
    }
    static QString refusal(const QString& name) {
        return "The layer name \"" + name + "\" cannot be part of a file name";
    }

    const FormatCase& format_;
    std::set<QString> claimed_;
};

class ExportCorpus : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ExportCorpus, WritesOneFilePerLayerWithPixelsAndOnlyTheBoxesItsTreeCallsFor) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    QFile manifestFile(kManifest);
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray entries =
        QJsonDocument::fromJson(manifestFile.readAll()).object().value("files").toArray();

    const FormatCase& c = GetParam();
    ExportFixture run(c.format);
    RegisterDocumentEngine(run.host.factory);
    Expectation expected(c);
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (!entry.value("opens").toBool())
            continue;
        const QString path = kCorpus + "/" + entry.value("path").toString();
        run.host.jobs.append(path);
        expected.document(path, entry.value("layers").toArray());
    }
    ASSERT_GT(run.host.jobs.size(), 200);

    run.start();

    // Top-level layers without pixels claim a name and write nothing.
    const QStringList files = run.files();
    const std::set<QString> written(files.begin(), files.end());
    for (const QString& file : written)
        EXPECT_TRUE(expected.files.count(file)) << "unexpected file " << file.toStdString();
    int withoutPixels = 0;
    for (const Box& box : expected.boxes)
        withoutPixels += box.start.contains("has no pixels");
    EXPECT_EQ(written.size() + size_t(withoutPixels), expected.files.size());

    std::vector<Box> shown;
    const std::vector<int> lines = run.errorLines();
    const QStringList texts = run.errors();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Box& want = i < expected.boxes.size() ? expected.boxes[i] : Box{0, {}};
        const bool matches = want.start.isEmpty() || texts[int(i)].startsWith(want.start);
        shown.push_back({lines[i], matches ? want.start : texts[int(i)].section("\r\n", 0, 0)});
    }
    EXPECT_EQ(shown, expected.boxes);
    EXPECT_EQ(run.plainMessages(), QStringList{"Done."});
    std::printf("%s: %d documents, %zu files written, %zu error boxes\n", c.name,
                int(run.host.jobs.size()), written.size(), shown.size());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportCorpus,
    ::testing::Values(FormatCase{"PSD", OutputFormat::Psd, "psd", {148, 150, 152, 154}},
                      FormatCase{"JPG", OutputFormat::Jpg, "jpg", {162, 164, 166}},
                      FormatCase{"BMP", OutputFormat::Bmp, "bmp", {174}}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

}  // namespace
