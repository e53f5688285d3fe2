#pragma once

// The output formats, each described once: the name -f takes, the
// extension of its files, whether the window offers it and which encoder
// options it takes. The command line's parser and help, the file names and
// the command line's encoders read this table, so that a format is added here.
//
//   FormatNamed("JPEG") == OutputFormat::Jpg
//   ExtensionOf(OutputFormat::Webp) == ".webp"
//   FormatsTaking(EncoderOption::Quality) == "JPG and WebP"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// None: the window's format options with none chosen.
enum class OutputFormat { None, Psd, Jpg, Bmp, Png, Webp };

// The command line's options that set an encoder (--png-level, --quality).
enum class EncoderOption { PngLevel, Quality };

constexpr unsigned Taking(EncoderOption option) { return 1u << unsigned(option); }

struct OutputFormatEntry {
    OutputFormat format;
    const char* name;       // as typed after -f, lower case
    const char* alias;      // another name -f takes, or nullptr
    const char* shown;      // in messages: "JPG"
    const char* extension;  // with its dot, lower case
    bool window;            // offered by the window, whose options show them in this order
    unsigned options;       // the encoder options it takes, as Taking() bits
};

// In the order the help lists them.
inline constexpr std::array<OutputFormatEntry, 5> kOutputFormats{{
    {OutputFormat::Psd, "psd", nullptr, "PSD", ".psd", true, 0},
    {OutputFormat::Jpg, "jpg", "jpeg", "JPG", ".jpg", true, Taking(EncoderOption::Quality)},
    {OutputFormat::Bmp, "bmp", nullptr, "BMP", ".bmp", true, 0},
    {OutputFormat::Png, "png", nullptr, "PNG", ".png", false, Taking(EncoderOption::PngLevel)},
    {OutputFormat::Webp, "webp", nullptr, "WebP", ".webp", false, Taking(EncoderOption::Quality)},
}};

// The format's entry; nullptr for None.
const OutputFormatEntry* EntryOf(OutputFormat format);

// The format whose name or alias the text is, in any case; none for any other text.
std::optional<OutputFormat> FormatNamed(const QString& text);

// The name -f takes for the format; empty for None.
QString NameOf(OutputFormat format);

// The extension of a format's files, with its dot, always lower case; empty for None.
QString ExtensionOf(OutputFormat format);

// Every format's name, for help and messages: "psd, jpg, bmp, png or webp".
QString FormatNames();

// Whether the format takes the option; None takes none.
bool Takes(OutputFormat format, EncoderOption option);

// The formats that take the option, as messages show them: "JPG and WebP".
QString FormatsTaking(EncoderOption option);

// The window's formats, in the order its options show them.
std::vector<OutputFormat> WindowFormats();
