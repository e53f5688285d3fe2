#pragma once

#include "extras/font_tables.h"

#include <QString>

#include <cstdint>

// Inspects one TrueType font file: its names, its style bits, whether it is a
// valid TrueType file and whether its face is already available. A face that
// is not gets the file added to the font table while the object holds it, so
// text can be previewed in it; the object removes it again when it lets go.
// The file itself is only ever read. Needs a QGuiApplication, as the font
// service does.
class CFontPreview {
public:
    CFontPreview();
    ~CFontPreview();
    CFontPreview(const CFontPreview&) = delete;
    CFontPreview& operator=(const CFontPreview&) = delete;

    // When true, every addition or removal of the font file is announced
    // through FontChangeBroadcast.
    bool Broadcast() const { return broadcast_; }
    void setBroadcast(bool broadcast) { broadcast_ = broadcast; }

    // Setting it lets go of the previous file, then reads the new one from a
    // clean slate and makes its face available. A path that is not a regular
    // file is ignored: the previous file's values stay.
    QString FontFile() const { return fontFile_; }
    void setFontFile(const QString& path);

    bool Bold() const { return IsBitSet(tables_.os2.fsSelection, FsSelection::Bold); }
    QString Copyright() const { return GetNameString(NameId::Copyright); }
    // The name under which the face is available; empty when none is.
    QString FaceName() const { return faceName_; }
    QString FamilyName() const { return GetNameString(NameId::Family); }
    QString FullName() const { return GetNameString(NameId::FullName); }
    // True when the face was available before the object added the file.
    bool Installed() const { return installed_; }
    bool Italic() const { return IsBitSet(tables_.os2.fsSelection, FsSelection::Italic); }
    bool StrikeOut() const { return IsBitSet(tables_.os2.fsSelection, FsSelection::Strikeout); }
    QString SubFamilyName() const { return GetNameString(NameId::SubFamily); }
    QString PostscriptName() const { return GetNameString(NameId::PostscriptName); }
    QString Trademark() const { return GetNameString(NameId::Trademark); }
    bool Underlined() const { return IsBitSet(tables_.os2.fsSelection, FsSelection::Underscore); }
    QString UniqueIdentifier() const { return GetNameString(NameId::UniqueIdentifier); }
    // True when "head" carries the TrueType magic number.
    bool ValidTrueTypeFile() const { return tables_.valid; }
    QString VersionString() const { return GetNameString(NameId::Version); }

private:
    bool IsFileNotFolder(const QString& path) const;
    bool ReadFontTables(const QString& path);
    QString GetNameString(std::uint16_t nameID) const;
    bool ResolveFaceName();
    bool LoadFontResource(const QString& path);
    void UnloadFont();
    void SendFontChange() const;

    bool broadcast_ = false;
    QString fontFile_;
    QString faceName_;
    std::uint32_t localeId_;
    bool installed_ = false;
    FontTables tables_;  // valid flag, name records, OS/2 record, name strings
    // The font database's handle of the file this object added; -1 for none.
    int addedFontId_ = -1;
};
