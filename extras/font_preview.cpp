#include "extras/font_preview.h"

#include "extras/font_change.h"
#include "extras/windows_locale.h"
#include "platform/app_error.h"
#include "platform/file_attributes.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

CFontPreview::CFontPreview() : localeId_(GetSystemDefaultLCID()) {}

CFontPreview::~CFontPreview() { UnloadFont(); }

void CFontPreview::setFontFile(const QString& path) {
    UnloadFont();
    if (!IsFileNotFolder(path))
        return;
    fontFile_ = path;
    // Nothing of the previous file may pass for this one's.
    faceName_.clear();
    tables_ = FontTables();
    (void)ReadFontTables(fontFile_);
    installed_ = ResolveFaceName();
    if (!installed_) {
        (void)LoadFontResource(fontFile_);
        (void)ResolveFaceName();
    }
}

// Only regular files: a pipe or a device could keep the read waiting for ever.
bool CFontPreview::IsFileNotFolder(const QString& path) const {
    try {
        const int attributes = GetAttr(path);
        return !(attributes & FileAttribute::Directory) && (attributes & FileAttribute::Archive);
    } catch (const AppError&) {
        return false;
    }
}

bool CFontPreview::ReadFontTables(const QString& path) {
    FontFileSource source(path);
    return ::ReadFontTables(source, tables_);
}

QString CFontPreview::GetNameString(std::uint16_t nameID) const {
    return ::GetNameString(tables_, nameID, localeId_);
}

// The font service answers with the family it actually chose, so a face that
// is not available reads back as another name.
bool CFontPreview::ResolveFaceName() {
    const QString family = GetNameString(NameId::Family);
    const QString candidates[] = {
        family,
        family + QLatin1Char(' ') + GetNameString(NameId::SubFamily),
        GetNameString(NameId::FullName),
    };
    for (const QString& candidate : candidates) {
        if (candidate.trimmed().isEmpty())
            continue;
        if (QFontInfo(QFont(candidate)).family() == candidate) {
            faceName_ = candidate;
            return true;
        }
    }
    return false;
}

bool CFontPreview::LoadFontResource(const QString& path) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return false;
    if (QFontDatabase::applicationFontFamilies(id).isEmpty()) {
        QFontDatabase::removeApplicationFont(id);
        return false;
    }
    addedFontId_ = id;
    if (broadcast_)
        SendFontChange();
    return true;
}

// Removes whatever file this object added, also one for which no face name
// resolved, so none is left in the font table.
void CFontPreview::UnloadFont() {
    if (addedFontId_ < 0)
        return;
    QFontDatabase::removeApplicationFont(addedFontId_);
    addedFontId_ = -1;
    if (broadcast_)
        SendFontChange();
    faceName_.clear();
    tables_.valid = false;
}

void CFontPreview::SendFontChange() const { FontChangeBroadcast::instance().send(); }
