// Quick fixture documents for tests and the fuzzer's seeds: build layers in a line
// or two and write them with the engine's PSD writer.
//
//   using namespace psd::fixtures;
//   writeFixture(dir + "/two.psd", 64, 64,
//                {solidLayer("Red", 0, 0, 32, 32, {255, 0, 0, 255}),
//                 group("Group", {patternLayer("Noise", 8, 8, 40, 40, {})})});
#pragma once

#include "psd/write/writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace psd::fixtures {

// Samples of a pattern that exercises both RLE packets at their longest: in
// every 300 columns, 140 flat ones (equal bytes, in 16 bits too) between
// noise, varying by row, channel and seed. `max` is 255 or 65535.
uint32_t patternSample(int32_t x, int32_t y, int channel, uint32_t seed, uint32_t max);

// Samples per pixel for the document's colour mode (colours + alpha).
int fixtureSamplesPerPixel(const WriteOptions& options);

// A layer filled with one colour, for 8-bit RGB documents.
WriteLayer solidLayer(std::string name, int32_t left, int32_t top, int32_t width, int32_t height,
                      std::array<uint8_t, 4> rgba);

// A layer of patternSample() in every channel, alpha included, in the
// options' depth and colour mode: misplaced rows, channels or bytes show.
WriteLayer patternLayer(std::string name, int32_t left, int32_t top, int32_t width, int32_t height,
                        const WriteOptions& options, uint32_t seed = 1);

// A large 8-bit RGB layer made row by row as it is written, never held:
// rows that neither repeat nor run, so RLE keeps nearly every byte and the
// file is about as large as the pixels.
WriteLayer streamedNoiseLayer(std::string name, int32_t width, int32_t height);

WriteLayer group(std::string name, std::vector<WriteLayer> children, bool open = true);

// A mask of a horizontal ramp over the given rectangle, in the options' depth.
WriteMask rampMask(int32_t left, int32_t top, int32_t width, int32_t height,
                   const WriteOptions& options, uint8_t defaultColor = 0);

std::string writeFixture(const std::string& path, int32_t width, int32_t height,
                         const std::vector<WriteLayer>& layers, const WriteOptions& options = {});

}  // namespace psd::fixtures
