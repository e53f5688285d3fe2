#pragma once

// The files smart objects embed, taken out of the document as they are
// (--extract-smart-objects): each once per document, however many layers
// place it, byte for byte, streamed from the document's mapped bytes so that
// a file of gigabytes is never held in memory.

#include <QString>
#include <QStringList>

#include <cstdint>

class SourceDocument;
class StopRequest;

struct EmbeddedFile {
    enum class Outcome { Planned, Written, Failed, Interrupted };

    QString uniqueId;
    QString fileName;                 // as the document names it
    bool madeSafe = false;            // the name could not stand as it is: `file` holds a safe one
    QString file;                     // the path claimed for it
    uint64_t offset = 0, length = 0;  // its bytes in the document
    QStringList layers;               // the paths of the layers placing it, in the walk's order
    Outcome outcome = Outcome::Planned;
    QString reason;  // why it failed, naming the file or the layer
};

// The file name an embedded file is written under: its own, but of a name
// that is a path only the last part, and each NUL and ".." put as "_", so
// that it names one file in the folder it is given; "embedded file" when
// nothing is left. `changed` tells whether it differs from the name.
QString SafeEmbeddedFileName(const QString& name, bool* changed);

// Writes the file's bytes to `file.file` and sets its outcome. A stop
// requested while it is written leaves no partial file.
void WriteEmbeddedFile(const SourceDocument& source, EmbeddedFile& file, const StopRequest& stop);
