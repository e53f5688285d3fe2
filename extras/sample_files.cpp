#include "extras/sample_files.h"

#include "extras/sample_files_host.h"
#include "platform/app_error.h"
#include "platform/error_context.h"
#include "platform/file_listing.h"
#include "platform/settings_store.h"
#include "platform/shell_utils.h"
#include "platform/trapped_handler.h"

#include <QStringList>
#include <QUrl>

namespace {

const QString kSnapshot = QStringLiteral("Snapshot");
constexpr QChar kSeparator = u'|';

QString SamplesFolder(SampleFilesHost& host) {
    return host.applicationFolder() + QStringLiteral("/Samples/");
}

void RequireKey(QByteArrayView key) {
    if (key.isEmpty())
        throw AppError(ErrorNumber::InvalidProcedureCall,
                       QStringLiteral("Invalid procedure call: the scramble key is empty"));
}

// Walks text and key together, the key starting again after its last byte.
template <class Shift>
QByteArray ShiftBytes(QByteArrayView text, QByteArrayView key, const std::function<void()>& yield,
                      Shift shift) {
    RequireKey(key);
    QByteArray out(text.size(), Qt::Uninitialized);
    qsizetype p = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int k = static_cast<unsigned char>(key[p]);
        if (++p == key.size())
            p = 0;
        out[i] = static_cast<char>(shift(static_cast<unsigned char>(text[i]), k));
        if (yield)
            yield();
    }
    return out;
}

}  // namespace

QByteArray ScrambleText(QByteArrayView text, QByteArrayView key,
                        const std::function<void()>& yield) {
    return ShiftBytes(text, key, yield, [](int x, int k) {
        const int v = x + k;
        return v > 255 ? v - 255 : v;
    });
}

QByteArray UnscrambleText(QByteArrayView text, QByteArrayView key,
                          const std::function<void()>& yield) {
    return ShiftBytes(text, key, yield, [](int y, int k) {
        const int v = y - k;
        return v < 1 ? v + 255 : v;
    });
}

QString ScrambledSampleList(const QString& joinedPaths, const std::function<void()>& yield) {
    // Each scrambled byte (1 to 255) becomes the character of that code, which
    // the settings file keeps exactly.
    return QString::fromLatin1(ScrambleText(joinedPaths.toUtf8(), kSampleKey, yield));
}

QString UnscrambledSampleList(const QString& stored, const std::function<void()>& yield) {
    // A stored text edited by hand may not come back as valid UTF-8; its paths
    // then name nothing and are skipped.
    return QString::fromUtf8(UnscrambleText(stored.toLatin1(), kSampleKey, yield));
}

void BuildSampleList(SampleFilesHost& host) {
    const QString folder = SamplesFolder(host);
    QStringList paths;
    for (const QString& name : ListFiles(folder, QStringLiteral("*.*"))) {
        // The separator inside a name would split it into paths that are not
        // samples, one of them relative to wherever the program runs.
        if (!name.contains(kSeparator))
            paths.append(folder + name);
    }
    host.settings().write(kSnapshot,
                          ScrambledSampleList(paths.join(kSeparator), [&host] { host.yield(); }));
}

bool IsInJobList(SampleFilesHost& host, const QString& path) {
    bool found = false;
    for (int i = 1; i <= host.jobCount(); ++i) {
        if (host.jobText(i) == path)
            found = true;
    }
    return found;
}

void AddSampleFiles(SampleFilesHost& host) {
    const QString stored = host.settings().read(kSnapshot);
    const QString joined = UnscrambledSampleList(stored, [&host] { host.yield(); });
    const QStringList paths = joined.isEmpty() ? QStringList() : joined.split(kSeparator);
    for (const QString& path : paths) {
        if (PathExists(path) && !IsInJobList(host, path))
            host.appendJob(path);
    }

    const DialogAnswer answer = host.MsgBox(
        QStringLiteral("Would you like this software to open the folder where these sample "
                       "files are stored (so that you can view them before working with them)?"),
        DialogButtons::YesNo, DialogIcon::None);
    if (answer == DialogAnswer::Yes)
        host.openUrl(QUrl::fromLocalFile(SamplesFolder(host)));
}

void PushButton9_Click(SampleFilesHost& host) {
    TrappedHandler handler(host.dialogs(), host.owner(), FormHandlerContext(u"PushButton9_Click"));
    handler.step(100, [&] { AddSampleFiles(host); });
}
