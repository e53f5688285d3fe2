// Reads a written document back with the outside readers (psd-tools and
// ImageMagick, through tools/writer_readback.py) for the writer's tests.
#pragma once

#include "psd/write/writer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <string>
#include <vector>

namespace psd::writer_test {

struct Readback {
    std::string dir;
    QJsonObject psdTools;  // see tools/writer_readback.py
    QJsonObject magick;
    QJsonObject layout;  // {"problems": [...]} from a strict walk over the file
    int depth = 8;

    // Samples of one dumped file, widened.
    std::vector<uint32_t> samples(const QJsonValue& file) const;
};

// Throws std::runtime_error with the script's output when it fails.
Readback readBack(const std::string& documentPath, const std::string& outDir);

// Every sample of a layer (colours then alpha, interleaved), widened,
// whether held in a vector or made by its RowSource.
std::vector<uint32_t> layerSamples(const WriteLayer& layer, const WriteOptions& options);
std::vector<uint32_t> maskSamples(const WriteMask& mask, const WriteOptions& options);

// Where two sample arrays first differ, or "" when they are equal. With a
// tolerance, "" when no sample differs by more than it.
std::string firstDifference(const std::vector<uint32_t>& actual,
                            const std::vector<uint32_t>& expected, uint32_t tolerance = 0);

}  // namespace psd::writer_test
