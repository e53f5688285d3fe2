#pragma once

#include <QString>

#include <memory>

class QSettings;

// The per-user settings: string values under application "Velmora" and
// section "Tessaply". Every write reaches the file at once.
class SettingsStore {
public:
    // The user's own settings file.
    SettingsStore();
    // A settings file of the caller's choice (tests never share the user's).
    explicit SettingsStore(const QString& iniPath);
    ~SettingsStore();

    // The stored text, or the default when the key was never written. A key
    // written with an empty text reads as empty, not as the default.
    QString read(const QString& key, const QString& defaultValue = QString()) const;
    // A text literal as default stays text (it would otherwise become a bool).
    QString read(const QString& key, const char* defaultValue) const;
    QString read(const QString& key, int defaultValue) const;
    QString read(const QString& key, bool defaultValue) const;

    // Throws AppError 75 when the value cannot be stored in the file.
    void write(const QString& key, const QString& value);

    QString fileName() const;

private:
    std::unique_ptr<QSettings> settings_;
    QString fileName_;
};
