// Which planned pictures the command line's run writes: --only and --skip
// choose by path, --visible-only by what shows; a group that fails and the
// composite are in the run whatever those say.
#include "export/batch/plan.h"
#include "tests/support/psd_writer_fixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace psd::fixtures;

namespace {

// Takes the layer by value, so hiding it leaves the caller's own layer as it was and calls can be
// nested inside a group's list.
psd::WriteLayer Hidden(psd::WriteLayer layer) {
    layer.visible = false;
    return layer;
}

// The paths of the planned pictures in the run, in the plan's order.
QStringList InTheRun(const QString& document, const BatchSettings& settings) {
    // One path goes in, so the plan's first document is the one to read. The plan lists more than
    // the run writes; InRun decides for each entry, and the groups joined with the name give a
    // path such as "Off/Inner".
    const BatchPlan plan = PlanBatch({document}, settings);
    QStringList paths;
    for (const BatchLayer& layer : plan.documents.at(0).layers)
        if (InRun(layer, settings))
            paths.append(LayerPath(layer.groups, layer.name));
    return paths;
}

}  // namespace

TEST(BatchPlan, TheRunTakesWhatTheOptionsChooseAndEveryGroupThatFails) {
    QTemporaryDir dir;
    const QString document = dir.filePath("doc.psd");
    const psd::WriteLayer pixel = solidLayer("", 0, 0, 2, 2, {1, 2, 3, 255});
    const auto named = [&](const char* name) {
        psd::WriteLayer layer = pixel;
        layer.name = name;
        return layer;
    };
    // "a/b" is the group that fails: its name holds the separator. It is planned as an entry of
    // its own beside "a/b/Deep", while the sound group "Off" appears only through its layer. Inner
    // and Deep are visible themselves and hidden only by their groups.
    writeFixture(document.toStdString(), 8, 8,
                 {named("Shown"), Hidden(named("Hidden")), Hidden(group("Off", {named("Inner")})),
                  Hidden(group("a/b", {named("Deep")}))});
    const auto globs = [](std::initializer_list<const char*> patterns) {
        std::vector<LayerGlob> made;
        for (const char* pattern : patterns)
            made.emplace_back(QLatin1String(pattern));
        return made;
    };
    const struct {
        const char* name;
        bool visibleOnly = false, composite = false;
        std::vector<LayerGlob> only = {}, skip = {};
        QStringList expected;
    } cases[] = {
        {.name = "everything", .expected = {"Shown", "Hidden", "Off/Inner", "a/b", "a/b/Deep"}},
        {.name = "what shows, and the hidden group that fails",
         .visibleOnly = true,
         .expected = {"Shown", "a/b"}},
        {.name = "skipped case-blind",
         .skip = globs({"hidden"}),
         .expected = {"Shown", "Off/Inner", "a/b", "a/b/Deep"}},
        {.name = "only the chosen, the group that fails and the composite",
         .composite = true,
         .only = globs({"*inner*"}),
         .expected = {"Off/Inner", "a/b", "doc"}},
        {.name = "a chosen layer that is hidden",
         .visibleOnly = true,
         .composite = true,
         .only = globs({"Off/*"}),
         .expected = {"a/b", "doc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatchSettings settings;
        settings.outputFolder = dir.path();
        settings.visibleOnly = c.visibleOnly;
        settings.composite = c.composite;
        settings.only = c.only;
        settings.skip = c.skip;
        // Joined into one string, the paths are compared in the plan's order, and a mismatch
        // prints as readable text.
        EXPECT_EQ(InTheRun(document, settings).join(", ").toStdString(),
                  c.expected.join(", ").toStdString());
    }
}
