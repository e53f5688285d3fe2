// Every input that once made the fuzzer fail stays a test: it must open and decode
// to a clean result or a psd::Error, in the normal and the sanitizer builds alike.
#include "tests/psd/reader_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> regressionInputs() {
    std::vector<fs::path> files;
    for (const auto& entry :
         fs::directory_iterator(fs::path(TESSAPLY_SOURCE_DIR) / "fuzz/regressions/psd"))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ReaderFuzzRegressions, EveryInputEndsCleanlyOrInAnError) {
    std::vector<fs::path> files = regressionInputs();
    ASSERT_FALSE(files.empty()) << "no inputs in fuzz/regressions/psd";
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        psd_fixture::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(bytes.empty()) << file;
        // Any other exception or a crash fails here; the sanitizers catch bad memory use.
        psd_fixture::Outcome outcome = psd_fixture::openAndDecodeAll(bytes);
        std::printf("%s: %s\n", file.filename().c_str(),
                    outcome.error.empty() ? "decoded" : outcome.error.c_str());
    }
}

}  // namespace
