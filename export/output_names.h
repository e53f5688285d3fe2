#pragma once

#include <QString>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include <sys/types.h>

// The file names of one export run. No name is written twice in a run: a
// name already claimed gets the lowest free " (n)" before its extension, n
// from 2. Names are claimed document by document, layer by layer, whether or
// not the write then succeeds. A job-list entry whose path equals an earlier
// entry's gets that entry's names again, as it holds the same layers.
//
// Files of earlier runs are not looked at, so exporting again overwrites
// them; but a name that is, on disk, one of the run's own documents (the same
// file, however it is reached: another spelling, a link) counts as taken, so
// no output ever replaces a document of the run.
class OutputNames {
public:
    OutputNames() = default;
    // A copy knows every name claimed so far and starts at no document.
    OutputNames(const OutputNames& other)
        : taken_(other.taken_), byDocument_(other.byDocument_), documents_(other.documents_) {}
    OutputNames& operator=(const OutputNames& other) {
        taken_ = other.taken_;
        byDocument_ = other.byDocument_;
        documents_ = other.documents_;
        recording_ = nullptr;
        replaying_ = nullptr;
        next_ = 0;
        return *this;
    }

    // Keeps the file at `documentPath`, if there is one, from being written over.
    void protectDocument(const QString& documentPath);
    // Starts the names of the next job-list entry.
    void beginDocument(const QString& documentPath);
    // The path to write for `wanted`, claimed for the rest of the run.
    QString claim(const QString& wanted);

private:
    struct Claim {
        QString wanted;
        QString given;
    };
    using FileId = std::pair<dev_t, ino_t>;

    bool isTaken(const QString& path) const;
    QString firstFree(const QString& wanted) const;

    std::set<QString> taken_;
    std::map<QString, std::vector<Claim>> byDocument_;
    std::set<FileId> documents_;
    std::vector<Claim>* recording_ = nullptr;
    const std::vector<Claim>* replaying_ = nullptr;
    std::size_t next_ = 0;
};

// "name (n).ext" for "name.ext": the number goes before the extension of the
// file name, or at its end when it has none.
QString NumberedName(const QString& path, int n);
