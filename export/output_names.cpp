#include "export/output_names.h"

void OutputNames::beginDocument(const QString& documentPath) {
    auto [entry, first] = byDocument_.try_emplace(documentPath);
    recording_ = first ? &entry->second : nullptr;
    replaying_ = first ? nullptr : &entry->second;
    next_ = 0;
}

QString OutputNames::claim(const QString& wanted) {
    if (replaying_ && next_ < replaying_->size() && (*replaying_)[next_].wanted == wanted)
        return (*replaying_)[next_++].given;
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
