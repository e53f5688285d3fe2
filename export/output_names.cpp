#include "export/output_names.h"

#include <QFile>

#include <optional>

#include <sys/stat.h>

namespace {

// The file a path names on disk, links followed; none when nothing is there.
std::optional<std::pair<dev_t, ino_t>> FileIdOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

}  // namespace

void OutputNames::protectDocument(const QString& documentPath) {
    if (const auto id = FileIdOf(documentPath))
        documents_.insert(*id);
}

void OutputNames::beginDocument(const QString& documentPath) {
    auto [entry, first] = byDocument_.try_emplace(documentPath);
    recording_ = first ? &entry->second : nullptr;
    replaying_ = first ? nullptr : &entry->second;
    next_ = 0;
}

QString OutputNames::claim(const QString& wanted) {
    // Layers passed over (hidden ones, say) leave gaps in a replay; the names
    // after them stay those of the full walk.
    if (replaying_) {
        for (std::size_t i = next_; i < replaying_->size(); ++i) {
            if ((*replaying_)[i].wanted == wanted) {
                next_ = i + 1;
                return (*replaying_)[i].given;
            }
        }
    }
    // A repeated entry that goes another way (its file changed, the folder
    // was changed meanwhile) gets fresh names from here on.
    replaying_ = nullptr;
    const QString given = firstFree(wanted);
    taken_.insert(given);
    if (recording_)
        recording_->push_back({wanted, given});
    return given;
}

bool OutputNames::isTaken(const QString& path) const {
    if (taken_.count(path))
        return true;
    if (documents_.empty())
        return false;
    const auto id = FileIdOf(path);
    return id && documents_.count(*id);
}

QString OutputNames::firstFree(const QString& wanted) const {
    if (!isTaken(wanted))
        return wanted;
    for (int n = 2;; ++n) {
        QString numbered = NumberedName(wanted, n);
        if (!isTaken(numbered))
            return numbered;
    }
}

QString NumberedName(const QString& path, int n) {
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart)
        dot = path.size();
    return path.left(dot) + QStringLiteral(" (%1)").arg(n) + path.mid(dot);
}
