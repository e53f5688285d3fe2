#include "export/batch/embedded_files.h"

#include "export/source_document.h"
#include "pictures/output_file.h"
#include "pictures/stop_request.h"
#include "platform/app_error.h"
#include "psd/read/records.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

QString SafeEmbeddedFileName(const QString& name, bool* changed) {
    // A name that is a path keeps its last part: the file, not where it came from.
    QString safe = name.mid(
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    safe.replace(QChar(0), QLatin1Char('_')).replace(QLatin1String(".."), QLatin1String("_"));
    if (safe.trimmed().isEmpty() || safe == QLatin1String("."))
        safe = QStringLiteral("embedded file");
    *changed = safe != name;
    return safe;
}

namespace {

// Bytes handed to the output a piece at a time: the pages of the mapping are
// read as they are written, and the stop is looked at between pieces.
constexpr uint64_t kPieceBytes = uint64_t(4) << 20;

void Copy(const psd::DocumentData& data, const EmbeddedFile& file, const StopRequest& stop) {
    if (file.offset > data.size || file.length > data.size - file.offset)
        throw AppError(ErrorNumber::DocumentError,
                       QStringLiteral("the embedded file lies outside the document"));
    const QString folder = QFileInfo(file.file).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw AppError(ErrorNumber::PathFileAccessError,
                       QStringLiteral("Cannot create the folder %1").arg(folder));
    WriteWholeFile(file.file, [&](OutputFile& out) {
        for (uint64_t done = 0; done < file.length;) {
            stop.check();
            const uint64_t piece = std::min(kPieceBytes, file.length - done);
            if (!out.write(data.bytes + file.offset + done, size_t(piece)))
                return;  // WriteWholeFile names the failure at its commit
            done += piece;
        }
    });
}

}  // namespace

void WriteEmbeddedFile(const SourceDocument& source, EmbeddedFile& file, const StopRequest& stop) {
    if (stop.requested()) {
        file.outcome = EmbeddedFile::Outcome::Interrupted;
        return;
    }
    try {
        if (!source.engineDocument())
            throw AppError(ErrorNumber::DocumentError,
                           QStringLiteral("the document holds no embedded files"));
        Copy(source.engineDocument()->data(), file, stop);
        file.outcome = EmbeddedFile::Outcome::Written;
    } catch (const Stopped&) {
        file.outcome = EmbeddedFile::Outcome::Interrupted;
    } catch (...) {
        file.outcome =
            stop.requested() ? EmbeddedFile::Outcome::Interrupted : EmbeddedFile::Outcome::Failed;
        file.reason = QStringLiteral("Cannot write the smart object file %1: %2")
                          .arg(file.file, describeException(std::current_exception()).description);
    }
}
