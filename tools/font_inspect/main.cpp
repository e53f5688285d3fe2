// font-inspect FILE
// Prints what the font inspector makes of FILE as one JSON object: whether it is a valid
// TrueType file, whether its face was already available, the face name, names 0 to 7 and
// the four style bits. Exit 1 when FILE is not a file, 2 on a wrong command line.
#include "extras/font_preview.h"
#include "platform/file_listing.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <string>

namespace {

std::string jsonString(const QString& text) {
    std::string out = "\"";
    for (const char c : text.toStdString()) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

const char* jsonBool(bool value) { return value ? "true" : "false"; }

}  // namespace

int main(int argc, char* argv[]) {
    // The font service needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: font-inspect FILE\n");
        return 2;
    }
    const QString path = arguments[1];
    if (!IsExistingFile(path)) {
        const char* reason = QFileInfo(path).isDir()   ? "is a folder, not a file"
                             : QFileInfo::exists(path) ? "is not a regular file"
                                                       : "no such file";
        std::fprintf(stderr, "font-inspect: %s: %s\n", qPrintable(path), reason);
        return 1;
    }

    CFontPreview font;
    font.setFontFile(QFileInfo(path).absoluteFilePath());
    const QString names[] = {
        font.Copyright(), font.FamilyName(),    font.SubFamilyName(),  font.UniqueIdentifier(),
        font.FullName(),  font.VersionString(), font.PostscriptName(), font.Trademark(),
    };
    std::string out = std::string("{\"valid\": ") + jsonBool(font.ValidTrueTypeFile()) +
                      ", \"installed\": " + jsonBool(font.Installed()) +
                      ", \"faceName\": " + jsonString(font.FaceName()) + ", \"names\": {";
    for (int id = 0; id < 8; ++id)
        out += (id ? ", \"" : "\"") + std::to_string(id) + "\": " + jsonString(names[id]);
    out += std::string("}, \"bold\": ") + jsonBool(font.Bold()) +
           ", \"italic\": " + jsonBool(font.Italic()) +
           ", \"underlined\": " + jsonBool(font.Underlined()) +
           ", \"strikeOut\": " + jsonBool(font.StrikeOut()) + "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
