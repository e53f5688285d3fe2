// Opens and decodes every layer of each file given, printing what happened, how long
// it took and the process's peak memory: psd-probe FILE...
// Used to replay fuzzer findings and to measure the hostile documents' worst case.
#include "psd/read/document.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int decoded = 0;
    uint64_t rgbaBytes = 0;
    int refused = 0;
    std::string firstError;
};

void decodeAll(const psd::Document& document, const std::vector<psd::LayerNode>& layers,
               Outcome& outcome) {
    for (const psd::LayerNode& layer : layers) {
        if (layer.isGroup) {
            decodeAll(document, layer.children, outcome);
            continue;
        }
        try {
            psd::Image image = document.decodeLayer(layer);
            ++outcome.decoded;
            if (image.pixels)
                outcome.rgbaBytes += uint64_t(image.width) * image.height * 4;
        } catch (const psd::Error& e) {
            if (outcome.refused++ == 0)
                outcome.firstError = e.what();
        }
    }
}

// The whole file in memory, so reading it is not part of the timing.
std::vector<uint8_t> readWhole(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: psd-probe FILE...\n");
        return 2;
    }
    double worstMs = 0;
    std::string worstFile;
    for (int i = 1; i < argc; ++i) {
        std::vector<uint8_t> bytes = readWhole(argv[i]);
        auto start = std::chrono::steady_clock::now();
        std::clock_t cpuStart = std::clock();
        std::string result;
        uint64_t rgbaBytes = 0;
        try {
            auto document = psd::Document::openMemory(bytes.data(), bytes.size());
            Outcome outcome;
            decodeAll(*document, document->layers(), outcome);
            result = "opened, " + std::to_string(outcome.decoded) + " layers decoded, " +
                     std::to_string(outcome.refused) + " refused";
            if (!outcome.firstError.empty())
                result += " (" + outcome.firstError + ")";
            rgbaBytes = outcome.rgbaBytes;
        } catch (const psd::Error& e) {
            result = std::string("refused: ") + e.what();
        }
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // CPU time as well: on a shared machine it is the steadier measure.
        double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        if (ms > worstMs) {
            worstMs = ms;
            worstFile = argv[i];
        }
        std::printf("%s: %s [%.1f ms, cpu %.1f ms", argv[i], result.c_str(), ms, cpuMs);
        if (rgbaBytes > 0 && cpuMs > 0)
            std::printf(", %.1f MB RGBA at %.0f MB/s cpu", rgbaBytes / 1e6,
                        rgbaBytes / 1e3 / cpuMs);
        std::printf("]\n");
    }
    std::printf("worst time %.1f ms (%s), peak memory %ld KB\n", worstMs, worstFile.c_str(),
                peakRssKb());
    return 0;
}
