// Layer names come as Mac Roman Pascal strings or as UTF-16; the engine speaks UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace psd {

std::string macRomanToUtf8(const uint8_t* text, size_t length);
// Unpaired surrogates become U+FFFD; a trailing NUL is dropped.
std::string utf16BigEndianToUtf8(const uint8_t* text, size_t codeUnits);

}  // namespace psd
