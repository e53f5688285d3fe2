#include "export/output_names.h"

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

QString OutputNames::firstFree(const QString& wanted) const {
    if (!taken_.count(wanted))
        return wanted;
    for (int n = 2;; ++n) {
        QString numbered = NumberedName(wanted, n);
        if (!taken_.count(numbered))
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
