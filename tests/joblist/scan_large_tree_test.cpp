/*
 * Builds a real tree of 10,000 files on disk, has the form's button scan it with canned dialog
 * answers, and compares the paths in the job list with the set recorded while building. A timer
 * runs on the same thread as the click, so its count can only rise if the scan lets events through
 * before click() returns.
 */
#include "joblist/job_list.h"
#include "tests/joblist/tree_fixture.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <iostream>

// 10,000 documents in 1,000 folders (40 folders of 24 sub-folders each),
// added through the button while a timer keeps firing. Set
// TESSAPLY_SCAN_TREE to build the tree in a folder of your choice and keep
// it (bench/scan_tree.sh times `find` on it).
TEST(AddFolderLarge, TenThousandFilesWhileTheWindowAnswers) {
    QTemporaryDir scratch;
    const QString kept = qEnvironmentVariable("TESSAPLY_SCAN_TREE");
    const QString root = kept.isEmpty() ? scratch.path() + "/tree" : kept;
    ASSERT_TRUE(QDir().mkpath(root));
    // Files left in a kept folder by an earlier run would be scanned too and upset both
    // comparisons.
    ASSERT_TRUE(QDir(root).isEmpty()) << "not an empty folder: " << qPrintable(root);

    QSet<QString> created;
    auto addFiles = [&](const QString& folder) {
        for (int f = 0; f < 10; ++f) {
            const QString path = folder + QStringLiteral("/doc%1.psd").arg(f);
            tree::makeFile(tree::native(path));
            created.insert(path);
        }
    };
    // Each top folder holds 10 files and 24 sub-folders of 10 more: 40 * (1 + 24) = 1,000 folders,
    // 40 * 250 = 10,000 files.
    for (int top = 0; top < 40; ++top) {
        const QString folder = root + QStringLiteral("/f%1").arg(top);
        tree::makeDir(tree::native(folder));
        addFiles(folder);
        for (int sub = 0; sub < 24; ++sub) {
            const QString inner = folder + QStringLiteral("/s%1").arg(sub);
            tree::makeDir(tree::native(inner));
            addFiles(inner);
        }
    }
    ASSERT_EQ(created.size(), 10000);

    TestWindow t;
    t.dialogs.inputAnswers.push_back("psd");
    t.dialogs.folderAnswers.push_back(root);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    QElapsedTimer clock;
    clock.start();
    t.form->PushButton6->click();
    const qint64 elapsed = clock.elapsed();
    timer.stop();

    QSet<QString> added;
    for (int i = 1; i <= t.form->jobList().count(); ++i)
        added.insert(t.form->jobList().text(i));
    // The count is checked beside the set because a path listed twice would disappear in the set.
    EXPECT_EQ(t.form->jobList().count(), 10000);
    EXPECT_EQ(added, created);
    EXPECT_GT(ticks, 0) << "no timer event was handled during the scan";
    EXPECT_TRUE(t.dialogs.messages().isEmpty());
    std::cout << "[ scan     ] 10000 files in 1000 folders: " << elapsed << " ms, " << ticks
              << " timer events handled meanwhile\n";
}
