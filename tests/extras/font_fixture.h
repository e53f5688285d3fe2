#pragma once

#include "extras/font_change.h"
#include "extras/font_preview.h"

#include <QByteArrayView>
#include <QFont>
#include <QFontInfo>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// The fonts the font tests read: our own test font, whose family no system
// has, and one of the Debian fonts the set-up installs.
inline const QString kProbeFont =
    QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/extras/fonts/TessaplyProbe-Regular.ttf");
inline const QString kProbeFamily = QStringLiteral("Tessaply Probe");
inline const QString kDejaVuSans =
    QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// True when the font service gives the family itself for it.
inline bool FaceAvailable(const QString& family) {
    return QFontInfo(QFont(family)).family() == family;
}

// Counts the font-change announcements while it lives.
class FontChangeCounter {
public:
    FontChangeCounter() {
        connection_ = QObject::connect(&FontChangeBroadcast::instance(),
                                       &FontChangeBroadcast::FontChange, [this] { ++count; });
    }
    ~FontChangeCounter() { QObject::disconnect(connection_); }
    int count = 0;

private:
    QMetaObject::Connection connection_;
};

// Names 0 to 7 as the component gives them.
inline QStringList NamesOf(const CFontPreview& font) {
    return {font.Copyright(), font.FamilyName(),    font.SubFamilyName(),  font.UniqueIdentifier(),
            font.FullName(),  font.VersionString(), font.PostscriptName(), font.Trademark()};
}

// An exactly sized copy of a font's bytes, so a read past the end is caught by
// the sanitizers.
struct ExactBytes {
    explicit ExactBytes(const std::vector<std::uint8_t>& bytes)
        : size(bytes.size()), data(std::make_unique<std::uint8_t[]>(bytes.size())) {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    QByteArrayView view() const {
        return QByteArrayView(reinterpret_cast<const char*>(data.get()), qsizetype(size));
    }
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> data;
};
