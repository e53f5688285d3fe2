// Reads a font's tables from bytes as the font inspector reads a user's file,
// then picks every name it shows. A read may stop anywhere;
// what it keeps must stay whole: records and strings parallel, and a complete
// read only of a valid file.
#include "extras/font_tables.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "font_fuzzer: %s\n", why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontMemorySource source(QByteArrayView(data, qsizetype(size)));
    FontTables tables;
    const bool complete = ReadFontTables(source, tables);
    if (complete && !tables.valid)
        fail("a complete read of a file that is not valid");
    if (qsizetype(tables.nameRecords.size()) != tables.nameStrings.size())
        fail("name records and strings differ in number");
    for (std::uint16_t id = 0; id < 8; ++id) {
        (void)GetNameString(tables, id, 0x0409);
        (void)GetNameString(tables, id, 0x0804);
    }

    // A second read of the same bytes over the first keeps the same.
    FontMemorySource again(QByteArrayView(data, qsizetype(size)));
    FontTables twice = tables;
    if (ReadFontTables(again, twice) != complete || !(twice == tables))
        fail("a second read of the same bytes differs");
    return 0;
}
