#include "psd/format.h"

namespace psd {

const char* colorModeName(ColorMode mode) {
    switch (mode) {
    case ColorMode::Bitmap:
        return "Bitmap";
    case ColorMode::Grayscale:
        return "Grayscale";
    case ColorMode::Indexed:
        return "Indexed";
    case ColorMode::RGB:
        return "RGB";
    case ColorMode::CMYK:
        return "CMYK";
    case ColorMode::Multichannel:
        return "Multichannel";
    case ColorMode::Duotone:
        return "Duotone";
    case ColorMode::Lab:
        return "Lab";
    }
    return "Unknown";
}

const char* compressionName(Compression compression) {
    switch (compression) {
    case Compression::Raw:
        return "Raw";
    case Compression::Rle:
        return "RLE";
    case Compression::Zip:
        return "ZIP";
    case Compression::ZipPrediction:
        return "ZIP with prediction";
    }
    return "Unknown";
}

}  // namespace psd
