// font-inspect FILE
// Prints what the font inspector makes of FILE as one JSON object: whether it is a valid
// TrueType file, whether its face was already available, the face name, names 0 to 7 and
// the four style bits. Exit 1 when FILE is not a file, 2 on a wrong command line.
#include "extras/font_preview.h"
#include "platform/file_listing.h"
#include "tools/json_output.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>

#include <cstdio>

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
    const QString nameTexts[] = {
        font.Copyright(), font.FamilyName(),    font.SubFamilyName(),  font.UniqueIdentifier(),
        font.FullName(),  font.VersionString(), font.PostscriptName(), font.Trademark(),
    };
    QJsonObject names;
    for (int id = 0; id < 8; ++id)
        names[QString::number(id)] = nameTexts[id];
    PrintJson({{"valid", font.ValidTrueTypeFile()},
               {"installed", font.Installed()},
               {"faceName", font.FaceName()},
               {"names", names},
               {"bold", font.Bold()},
               {"italic", font.Italic()},
               {"underlined", font.Underlined()},
               {"strikeOut", font.StrikeOut()}});
    return 0;
}
