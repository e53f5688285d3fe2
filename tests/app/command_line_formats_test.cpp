// What -f takes on the command line: every format by each of its names, the
// files it names, and the encoder options it refuses.
#include "export/output_formats.h"
#include "tests/support/psd_writer_fixtures.h"
#include "tests/support/run_export.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

using namespace psd::fixtures;

// Each row of the table drives three dry runs: one plain, one with --png-level 3 and one with
// --quality 50. The two flags in the row say which of those options must go through.
TEST(CommandLineFormats, EachFormatNamesItsFilesAndTakesOnlyItsEncoderOptions) {
    QTemporaryDir dir;
    const QString document = dir.filePath("doc.psd");
    writeFixture(document.toStdString(), 8, 8, {solidLayer("Dot", 1, 1, 2, 2, {9, 8, 7, 255})});
    const struct {
        const char* typed;
        const char* extension;
        bool pngLevel, quality;  // whether it takes --png-level 3, --quality 50
    } cases[] = {
        {"psd", ".psd", false, false}, {"jpg", ".jpg", false, true}, {"JPEG", ".jpg", false, true},
        {"bmp", ".bmp", false, false}, {"png", ".png", true, false}, {"WebP", ".webp", false, true},
    };
    // Guards the table itself: a format in kOutputFormats that no typed name here resolves to
    // fails by its name. One name for a format is enough to pass, so a new alias needs its own
    // row.
    for (const OutputFormatEntry& entry : kOutputFormats)
        EXPECT_TRUE(
            std::any_of(std::begin(cases), std::end(cases),
                        [&](const auto& c) { return FormatNamed(c.typed) == entry.format; }))
            << entry.name << " has no case";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList run{"--dry-run", "-o", dir.filePath("out"), "-f", c.typed};
        const Ran plain = RunExport(run + QStringList{document});
        EXPECT_EQ(plain.code, 0) << plain.err.toStdString();
        // The extension follows the format and not the word typed: "JPEG" must print a path ending
        // in doc_1_Dot.jpg, where 1 is the layer's place in the document.
        EXPECT_EQ(plain.out.toStdString(),
                  (dir.filePath("out") + "/doc_1_Dot" + c.extension + "\n").toStdString());
        const struct {
            QStringList option;
            bool taken;
            QString refusal;
        } options[] = {
            {{"--png-level", "3"},
             c.pngLevel,
             QStringLiteral("--png-level applies to PNG files only, not to -f %1").arg(c.typed)},
            {{"--quality", "50"},
             c.quality,
             QStringLiteral("--quality applies to JPG and WebP files only, not to -f %1")
                 .arg(c.typed)},
        };
        for (const auto& o : options) {
            SCOPED_TRACE(o.option.join(' ').toStdString());
            const Ran ran = RunExport(run + o.option + QStringList{document});
            // A refused option is a usage error, exit 2, and the message repeats the format as
            // typed: -f JPEG with --png-level 3 must say "not to -f JPEG".
            EXPECT_EQ(ran.code, o.taken ? 0 : 2) << ran.err.toStdString();
            EXPECT_EQ(ran.err.contains(o.refusal), !o.taken) << ran.err.toStdString();
        }
    }
}
