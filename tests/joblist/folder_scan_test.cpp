/*
 * Tests the parts a folder scan is built from: attribute numbers, name and pattern checks, file
 * listing, the walk through sub-folders and the folder browser. Most tests create real files,
 * folders and links in a scratch directory and compare results in the file system's own listing
 * order. GetSubDirectories2016 works in place: the caller passes a list of start folders, each
 * ending in a slash, and the walk appends what it finds and removes what it cannot open. The
 * failure tests disturb it through its yield function, through permissions or through the
 * descriptor limit.
 */
#include "joblist/folder_scan.h"
#include "platform/app_error.h"
#include "platform/file_attributes.h"
#include "platform/file_listing.h"
#include "platform/folder_browser.h"
#include "tests/joblist/tree_fixture.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QDir>

#include <map>

#include <sys/resource.h>

using tree::makeDir;
using tree::makeFile;
using tree::makeLink;

namespace {

using Scratch = tree::Scratch;

// The breadth-first list a walk from root must give when `accepted` names the
// sub-folders it may take (keys relative to root, "" for root itself), each
// level in the order the file system lists the folders.
QStringList expectedWalk(const QString& root, const std::map<QString, QStringList>& accepted) {
    QStringList result{root + QLatin1Char('/')};
    QStringList level{QString()};
    // One round per depth. With "" mapped to a and b, and "a" mapped to a1, the first round
    // appends root/a/ and root/b/, the second root/a/a1/, and the third finds no keys and ends the
    // loop.
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString& parent : level) {
            const auto children = accepted.find(parent);
            // A folder without a key is a leaf: it stays in the result but contributes no
            // children.
            if (children == accepted.end())
                continue;
            // The root's key is empty, so joining it like the others would put a stray slash at
            // the end of the path.
            const QString parentPath = parent.isEmpty() ? root : root + QLatin1Char('/') + parent;
            for (const QString& name : tree::inDirectoryOrder(parentPath, children->second)) {
                const QString relative = parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
                result.append(root + QLatin1Char('/') + relative + QLatin1Char('/'));
                next.append(relative);
            }
        }
        level = next;
    }
    return result;
}

}  // namespace

TEST(FileAttributes, ValuesForEachKindOfEntry) {
    Scratch s;
    makeFile(s.raw("plain.psd"));
    makeFile(s.raw("locked.psd"), 0444);
    makeFile(s.raw(".hidden.psd"));
    makeFile(s.raw(".hidden-locked.psd"), 0444);
    makeDir(s.raw("folder"));
    makeDir(s.raw(".hidden-folder"));
    makeDir(s.raw("locked-folder"), 0555);
    makeLink("plain.psd", s.raw("file-link"));
    makeLink("folder", s.raw("folder-link"));
    makeLink("folder", s.raw(".hidden-folder-link"));
    makeLink("nowhere", s.raw("dangling"));
    // The values are sums. A file counts 32, a folder 16, a missing write permission 1, a leading
    // dot 2 and a link 1024, so .hidden-locked.psd is 32 + 2 + 1 = 35 and .hidden-folder-link is
    // 1024 + 16 + 2 = 1042. A link adds the kind of its target; a dangling one has no target and
    // stays at 1024. A trailing slash must not turn a link into its target.
    const struct {
        const char* name;
        int attributes;
    } cases[] = {
        {"plain.psd", 32},          {"locked.psd", 33},     {".hidden.psd", 34},
        {".hidden-locked.psd", 35}, {"folder", 16},         {"folder/", 16},
        {".hidden-folder", 18},     {"locked-folder", 17},  {"file-link", 1056},
        {"folder-link", 1040},      {"folder-link/", 1040}, {".hidden-folder-link", 1042},
        {"dangling", 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetAttr(s.path(QString::fromUtf8(c.name))), c.attributes);
    }
    EXPECT_EQ(GetAttr(QStringLiteral("/")), 16);

    EXPECT_TRUE(FolderExists(s.path("folder")));
    EXPECT_TRUE(FolderExists(s.path("folder-link/")));
    EXPECT_FALSE(FolderExists(s.path("plain.psd")));
    // GetAttr has a value for this entry, but a link that leads nowhere is not a folder.
    EXPECT_FALSE(FolderExists(s.path("dangling")));
    EXPECT_FALSE(FolderExists(s.path("missing")));
    // An empty path is answered with false, not with an error.
    EXPECT_FALSE(FolderExists(QString()));
}

TEST(FileAttributes, MissingEntriesRaiseFileOrPathNotFound) {
    Scratch s;
    // The number depends on the parent: where the folder exists only the file is missing,
    // otherwise the path itself is.
    const struct {
        QString path;
        int number;
    } cases[] = {
        {s.path("missing.psd"), ErrorNumber::FileNotFound},
        {s.path("missing-folder/a.psd"), ErrorNumber::PathNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        try {
            GetAttr(c.path);
            // Reached only when GetAttr returns normally, so a call that raises nothing cannot
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_TRUE(e.description().contains(c.path)) << qPrintable(e.description());
        }
    }
}

TEST(FolderScan, UnsafeNamesByCodePoint) {
    // Names are raw bytes here because several of them are not valid UTF-8 and could not be held
    // in a QString unchanged. Control characters, the question mark and each malformed sequence
    // count as unsafe; other characters pass, however far up in Unicode they lie.
    const struct {
        QByteArray name;
        bool unsafe;
    } cases[] = {
        {"plain", false},
        {"\xc3\xbc-umlaut", false},           // U+00FC
        {"\xe6\x97\xa5\xe6\x9c\xac", false},  // CJK
        {"\xf0\x9f\x98\x80", false},          // U+1F600, beyond the BMP
        {"\xc2\xa0", false},                  // U+00A0, the first after the C1 controls
        {"tab\there", true},
        {"\x1f", true},
        {"del\x7f", true},
        {"\xc2\x80", true},  // U+0080
        {"\xc2\x9f", true},  // U+009F
        {"why?", true},
        {"bad\xff", true},           // not UTF-8
        {"\xc0\xaf", true},          // overlong "/"
        {"\xed\xa0\x80", true},      // a surrogate
        {"\xe6\x97", true},          // cut short
        {"\xf4\x90\x80\x80", true},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        // Shown as hex since many of these names cannot be printed.
        SCOPED_TRACE(c.name.toHex().constData());
        EXPECT_EQ(HasUnsafeChars(QByteArrayView(c.name)), c.unsafe);
    }
    // The QString overload sees UTF-16 units. A surrogate on its own is unsafe, while U+1F600,
    // stored as the pair D83D DE00, is one ordinary character.
    EXPECT_TRUE(HasUnsafeChars(QString(QChar(0xD800))));
    EXPECT_FALSE(HasUnsafeChars(QString::fromUtf8("\xf0\x9f\x98\x80")));
}

TEST(FolderScan, PatternsMatchWholeNamesWithoutRegardToCase) {
    // A star also matches nothing, so ".psd" fits "*.psd", and in "abc.psd" against "a*c*.psd" the
    // first star takes "b" and the second nothing. "*.*" accepts names without a dot, but "*."
    // does not accept a.txt. The question mark takes one code point, not one UTF-16 unit.
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"a.psd", "*.psd", true},
        {".psd", "*.psd", true},
        {"a.b.psd", "*.psd", true},
        {"a.PSD", "*.psd", true},
        {"B.Psd", "*.pSd", true},
        {"\xc3\x9c.psd", "\xc3\xbc.*", true},  // capital and small u with diaeresis
        {"a.psdx", "*.psd", false},
        {"psd", "*.psd", false},
        {"noextension", "*.*", true},
        {"a.txt", "*.", false},
        {"\xc3\xbc.psd", "?.psd", true},          // one code point
        {"\xf0\x9f\x98\x80.psd", "?.psd", true},  // one code point, two UTF-16 units
        {"ab.psd", "?.psd", false},
        {"abc.psd", "a*c*.psd", true},
        {"ab.psd", "a*c*.psd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
        EXPECT_EQ(MatchesPattern(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)),
                  c.matches);
    }
}

TEST(FolderScan, ListFilesGivesMatchingFilesInDirectoryOrder) {
    Scratch s;
    for (const char* name :
         {"a.psd", "b.PSD", ".hidden.psd", "~tmp.psd", "c.txt", "\xc3\xbc.psd", "ctl\x01.psd"})
        makeFile(s.raw(name));
    // The pattern fits this folder's name, but only files may be listed. The same goes for the
    // link to it and for the dangling link below, while a link to a file counts as a file.
    makeDir(s.raw("folder.psd"));
    makeLink("a.psd", s.raw("link.psd"));
    makeLink("nowhere.psd", s.raw("dangling.psd"));
    makeLink("folder.psd", s.raw("folder-link.psd"));
    // Not UTF-8, and its lossy decoding is the name of another file: neither
    // may stand in for the other.
    makeFile(s.raw("bad\xff.psd"));
    // The bytes EF BF BD encode U+FFFD, the character a lossy decoder puts in place of 0xff. Both
    // files would then read the same, so the expected list holds this name exactly once.
    makeFile(s.raw("bad\xef\xbf\xbd.psd"));

    const QStringList psd{"a.psd",
                          "b.PSD",  // extensions match without regard to case
                          ".hidden.psd",
                          "~tmp.psd",
                          QString::fromUtf8("\xc3\xbc.psd"),
                          QString::fromUtf8("ctl\x01.psd"),
                          "link.psd",
                          QString::fromUtf8("bad\xef\xbf\xbd.psd")};
    EXPECT_EQ(tree::utf8(ListFiles(s.path(), "*.psd")),
              tree::utf8(tree::inDirectoryOrder(s.path(), psd)));
    // A trailing separator on the folder must change neither the matches nor their order.
    EXPECT_EQ(tree::utf8(ListFiles(s.path() + "/", "*.psd")),
              tree::utf8(tree::inDirectoryOrder(s.path(), psd)));
    EXPECT_EQ(tree::utf8(ListFiles(s.path(), "*.*")),
              tree::utf8(tree::inDirectoryOrder(s.path(), psd + QStringList{"c.txt"})));
    EXPECT_EQ(tree::utf8(ListFiles(s.path(), "*.txt")), tree::utf8(QStringList{"c.txt"}));
    // A missing folder yields an empty list instead of an error.
    EXPECT_TRUE(ListFiles(s.path("missing"), "*.*").isEmpty());
}

TEST(FolderScan, WalkOrderSkipsAndLinks) {
    Scratch s;
    // Lies beside root, not below it, so the walk can reach it only through the link named linked.
    makeDir(s.raw("outside"));
    makeDir(s.raw("outside/sub"));
    const QString root = s.path("root");
    makeDir(tree::native(root));
    // Builds paths from bytes, as some of the names below are not valid UTF-8.
    auto in = [&](const QByteArray& relative) { return tree::native(root) + '/' + relative; };
    makeDir(in("a"));
    makeDir(in("a/a1"));
    makeDir(in("a/a1/deep"));
    makeLink("../..", in("a/a1/up"));  // back to root
    makeDir(in("b"));
    makeLink("../a", in("b/twin"));  // a folder the walk already has
    makeDir(in(".hid"));
    makeDir(in(".hid/h1"));
    makeDir(in("ctl\x01"));
    // Shows that a refused folder is not searched either: inner has a harmless name but must not
    // turn up.
    makeDir(in("ctl\x01/inner"));
    makeDir(in("\xc3\xbc-folder"));
    makeDir(in("\xe6\x97\xa5\xe6\x9c\xac"));
    makeDir(in("q?mark"));
    makeDir(in("bad\xff"));
    makeDir(in("del\x7f"));
    makeDir(in("c1\xc2\x80"));
    makeDir(in("tab\tname"));
    // Unlike up and twin, this link leads to a folder the walk has not met, so it is taken and its
    // children are listed under the link's path.
    makeLink("../outside", in("linked"));
    makeFile(in("file.txt"));
    // Folders whose path reaches 260 characters are kept but not walked.
    const int rootLength = int(root.size()) + 1;
    // At 200 the long name below still gets 250 - 200 - 2 = 48 characters; a root much longer than
    // that would make its length negative.
    if (rootLength > 200)
        GTEST_SKIP() << "temporary folder path too long for the path-length case";
    // Root, separator, "l/" and this name together make 250 characters, under the limit, so the
    // folder is still walked. The next level adds a separator and 20 more, giving 271: that folder
    // is listed, but beyond, inside it, is not.
    const QByteArray nearLimit(250 - rootLength - 2, 'n');
    const QByteArray pastLimit(20, 'p');
    makeDir(in("l"));
    makeDir(in("l/" + nearLimit));
    makeDir(in("l/" + nearLimit + "/" + pastLimit));
    makeDir(in("l/" + nearLimit + "/" + pastLimit + "/beyond"));

    const QString near = QString::fromLatin1(nearLimit);
    // No key for b: its only child is twin, and a sits one level higher, so the walk has a before
    // it reaches twin whichever of a and b is listed first. Likewise up is missing from the
    // children of a/a1.
    const std::map<QString, QStringList> accepted{
        {"",
         {"a", "b", ".hid", QString::fromUtf8("\xc3\xbc-folder"),
          QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"), "linked", "l"}},
        {"a", {"a1"}},
        {"a/a1", {"deep"}},
        {".hid", {"h1"}},
        {"linked", {"sub"}},
        {"l", {near}},
        {"l/" + near, {QString::fromLatin1(pastLimit)}},
    };

    TestWindow t;
    QStringList folders{root + "/"};
    GetSubDirectories2016(t.dialogs, t.form.get(), folders, true);

    EXPECT_EQ(tree::utf8(folders), tree::utf8(expectedWalk(root, accepted)));
    // Folders passed over for their names, their length or as repeats cause no message.
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST(FolderScan, WalkWithoutRecursionTakesOneLevel) {
    Scratch s;
    makeDir(s.raw("a"));
    makeDir(s.raw("a/deeper"));
    makeDir(s.raw("b"));
    TestWindow t;
    QStringList folders{s.path() + "/"};
    // With recursion off, a/deeper must stay out although a itself is listed.
    GetSubDirectories2016(t.dialogs, t.form.get(), folders, false);
    QStringList expected{s.path() + "/"};
    for (const QString& name : tree::inDirectoryOrder(s.path(), {"a", "b"}))
        expected << s.path(name) + "/";
    EXPECT_EQ(tree::utf8(folders), tree::utf8(expected));
}

TEST(FolderScan, FolderClosedToUsIsDroppedSilently) {
    Scratch s;
    if (!tree::permissionsApply(s.path()))
        GTEST_SKIP() << "file permissions do not stop this process (running as root); "
                        "FolderGoneBeforeListingIsDroppedSilently covers the same branch";
    makeDir(s.raw("open"));
    makeDir(s.raw("closed"));
    makeDir(s.raw("closed/hidden-inside"));
    // Done last, because nothing could be created inside the folder once its permissions are gone.
    ASSERT_EQ(::chmod(s.raw("closed").constData(), 0), 0);

    TestWindow t;
    QStringList folders{s.path() + "/"};
    GetSubDirectories2016(t.dialogs, t.form.get(), folders, true);
    ::chmod(s.raw("closed").constData(), 0755);

    // The closed folder is found and then taken out again when it cannot be listed, so it is
    // missing from the result instead of remaining without children.
    EXPECT_EQ(tree::utf8(folders), tree::utf8((QStringList{s.path() + "/", s.path("open/")})));
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST(FolderScan, FolderGoneBeforeListingIsDroppedSilently) {
    // The link's target disappears while the walk yields between finding the
    // folder and listing it; the listing then fails with "not found".
    Scratch s;
    makeDir(s.raw("target"));
    makeDir(s.raw("target/sub"));
    makeLink("target", s.raw("link"));
    makeDir(s.raw("kept"));

    TestWindow t;
    QStringList folders{s.path("link/"), s.path("kept/")};
    bool removed = false;
    // The function runs whenever the walk yields. The flag makes the removal happen once; the link
    // itself stays behind and now points nowhere.
    GetSubDirectories2016(t.dialogs, t.form.get(), folders, true, [&] {
        if (!removed)
            removed = QDir(s.path("target")).removeRecursively();
    });

    ASSERT_TRUE(removed);
    // Even a folder the caller supplied is dropped, and dropping the first entry must not make the
    // walk skip the one after it.
    EXPECT_EQ(tree::utf8(folders), tree::utf8(QStringList{s.path("kept/")}));
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST(FolderScan, OtherListingFailuresAreReportedAndTheFolderKept) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime opens files of its own while checking; with no
    // descriptor left it reports on itself instead of the walk.
    GTEST_SKIP() << "needs free file descriptors under the sanitizers";
#endif
    Scratch s;
    makeDir(s.raw("a"));
    TestWindow t;
    QStringList folders{s.path() + "/"};

    // Leave no file descriptor for the listing to open.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // open returns the lowest free descriptor number, which is the number needed for the limit. If
    // 0 to 6 are in use it returns 7, and a limit of 7 then permits 0 to 6 only, so the next open
    // fails.
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    GetSubDirectories2016(t.dialogs, t.form.get(), folders, true, [] {});
    // Restored before anything is checked, so that later steps can open files again.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    // Running out of descriptors says nothing about the folder, so it stays in the list, unlike
    // one that is closed or gone. Its sub-folder a was never read.
    EXPECT_EQ(tree::utf8(folders), tree::utf8(QStringList{s.path() + "/"}));
    ASSERT_EQ(t.dialogs.messages().size(), 1);
    const QString report = t.dialogs.messages().constFirst();
    EXPECT_TRUE(
        report.contains("in OrlenzTitle2021/08/31.AddFolder.GetSubDirectories2016 at line 106"))
        << qPrintable(report);
    EXPECT_TRUE(report.contains(s.path() + "/")) << qPrintable(report);
}

TEST(FolderScan, BrowseForFolderKeepsTheStartAndTrimsTheAnswer) {
    // One trailing separator is trimmed from the answer, but "/" stays whole because trimming
    // would leave an empty string, the same as no choice. An empty answer comes back empty and is
    // not replaced by the start folder.
    const struct {
        const char* start;
        const char* answer;
        const char* result;
    } cases[] = {
        {"", "/data/photos", "/data/photos"},
        {"/data", "/data/photos/", "/data/photos"},
        {"/data", "/", "/"},
        {"/data", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedDialogs dialogs;
        dialogs.folderAnswers.push_back(QString::fromUtf8(c.answer));
        FolderBrowser browser(dialogs);
        EXPECT_EQ(browser.BrowseForFolder(nullptr, "Pick:", c.start), QString::fromUtf8(c.result));
        // The remembered start folder carries a terminating null character as part of the string,
        // so an empty start gives a length of one, not zero.
        EXPECT_EQ(browser.InitialBrowseFolder(), QString::fromUtf8(c.start) + QChar(u'\0'));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Pick:"));
        EXPECT_EQ(dialogs.shown[0].caption, QString::fromUtf8(c.start));
    }
}
