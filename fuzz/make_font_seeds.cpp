// Writes the font fuzzer's seed corpus: small TrueType files put together table
// by table, with the names, platforms, languages and style bits the inspector
// chooses between, and the awkward ones its edge cases need: wrong magic number,
// no "head", tags in the wrong case, names pointing past the end, a cut directory.
#include "tests/support/sfnt_builder.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using sfnt::Bytes;

std::vector<std::pair<std::string, Bytes>> seeds() {
    using sfnt::build;
    using sfnt::head;
    using sfnt::macName;
    using sfnt::name;
    using sfnt::os2;
    using sfnt::windowsName;
    std::vector<std::pair<std::string, Bytes>> out;
    out.push_back({"basic.ttf", sfnt::basicFont()});
    out.push_back({"bold-italic.ttf", sfnt::basicFont(0x0021)});
    out.push_back(
        {"languages.ttf",
         build({head(),
                name({macName(1, "Mac"), windowsName(1, u"Deutsch", 0x0407),
                      windowsName(1, u"English"), windowsName(1, u"\u4E2D\u6587", 0x0804)}),
                os2(0x0040)})});
    out.push_back({"mac-only.ttf", build({head(), name({macName(1, ""),
                                                        macName(1, "Caf\xE9 \x80"),
                                                        {2, 1, 0, 4, sfnt::utf16be(u"Iso")}})})});
    out.push_back({"no-head.ttf", build({os2(0x21), name({windowsName(1, u"No head")})})});
    out.push_back({"wrong-magic.ttf", build({head(0xF53C0F5F), name({windowsName(1, u"X")})})});
    sfnt::Table capital = name({windowsName(1, u"Capital")});
    capital.tag = "Name";
    out.push_back({"capital-name-tag.ttf", build({head(), capital})});
    sfnt::Table past = name({windowsName(1, u"Kept"), windowsName(2, u"Past")});
    sfnt::set16(past.data, 6 + 12 + 10, 0xFFF0);
    out.push_back({"name-past-the-end.ttf", build({head(), past, os2(0x10)})});
    Bytes cut = sfnt::basicFont(0x02);
    cut.resize(12 + 16 + 8);
    out.push_back({"cut-directory.ttf", cut});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    for (const auto& [file, bytes] : seeds()) {
        std::ofstream out(dir + "/" + file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make-font-seeds: cannot write %s/%s\n", dir.c_str(),
                         file.c_str());
            return 1;
        }
    }
    return 0;
}
