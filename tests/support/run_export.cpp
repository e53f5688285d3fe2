#include "tests/support/run_export.h"

#include "app/command_line.h"

#include <cstdio>
#include <cstdlib>

Ran RunExport(const QStringList& arguments, bool terminal) {
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    Ran ran;
    ran.code = RunExportCommand(QStringList{"export"} + arguments, {out, err, terminal});
    std::fclose(out);
    std::fclose(err);
    ran.out = QString::fromLocal8Bit(outText, qsizetype(outSize));
    ran.err = QString::fromLocal8Bit(errText, qsizetype(errSize));
    std::free(outText);
    std::free(errText);
    return ran;
}
