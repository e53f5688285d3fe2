#pragma once

#include <QString>

#include <map>
#include <set>
#include <vector>

// The file names of one export run. No name is written twice in a run: a
// name already claimed gets the lowest free " (n)" before its extension, n
// from 2. Names are claimed document by document, layer by layer, whether or
// not the write then succeeds. A job-list entry whose path equals an earlier
// entry's gets that entry's names again, as it holds the same layers. Files
// of earlier runs are not looked at: exporting again overwrites them.
class OutputNames {
public:
    OutputNames() = default;
    // A copy knows every name claimed so far and starts at no document.
    OutputNames(const OutputNames& other) : taken_(other.taken_), byDocument_(other.byDocument_) {}
    OutputNames& operator=(const OutputNames& other) {
        taken_ = other.taken_;
        byDocument_ = other.byDocument_;
        recording_ = nullptr;
        replaying_ = nullptr;
        next_ = 0;
        return *this;
    }

    // Starts the names of the next job-list entry.
    void beginDocument(const QString& documentPath);
    // The path to write for `wanted`, claimed for the rest of the run.
    QString claim(const QString& wanted);

private:
    struct Claim {
        QString wanted;
        QString given;
    };
    QString firstFree(const QString& wanted) const;

    std::set<QString> taken_;
    std::map<QString, std::vector<Claim>> byDocument_;
    std::vector<Claim>* recording_ = nullptr;
    const std::vector<Claim>* replaying_ = nullptr;
    std::size_t next_ = 0;
};

// "name (n).ext" for "name.ext": the number goes before the extension of the
// file name, or at its end when it has none.
QString NumberedName(const QString& path, int n);
