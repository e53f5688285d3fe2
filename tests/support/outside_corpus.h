// The outside documents some tests compare against, made by other programs
// (../shared/corpus beside the checkout). A clone without them skips those
// tests, every one with the same message, which tools/check counts and names
// in its summary.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace outside_corpus {

inline constexpr const char* kMissing = "no outside corpus at ../shared/corpus";

inline bool present() { return std::filesystem::is_directory(TESSAPLY_CORPUS_DIR "/psd-tools"); }

}  // namespace outside_corpus

#define SKIP_WITHOUT_OUTSIDE_CORPUS() \
    if (!outside_corpus::present())   \
    GTEST_SKIP() << outside_corpus::kMissing
