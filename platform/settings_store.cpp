/*
 * Keeps settings as text in an INI file, with every key placed under one section. The typed read
 * overloads turn their default into text and end in the QString overload, so callers always get
 * text back. A write is synced and its status checked before it returns, which is how a failure
 * reaches the caller as an exception.
 */
#include "platform/settings_store.h"

#include "platform/app_error.h"

#include <QSettings>

namespace {
const QString kSection = QStringLiteral("Tessaply");

QString keyPath(const QString& key) { return kSection + QLatin1Char('/') + key; }
}  // namespace

// fileName_ is taken from settings_, so settings_ must stay declared before it in the class.
SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Velmora"))),
      fileName_(settings_->fileName()) {}

SettingsStore::SettingsStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)), fileName_(iniPath) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::read(const QString& key, const QString& defaultValue) const {
    const QString path = keyPath(key);
    // Asking for the key's presence, not for an empty value, keeps a stored empty text apart from
    // a missing key.
    if (!settings_->contains(path))
        return defaultValue;
    return settings_->value(path).toString();
}

QString SettingsStore::read(const QString& key, const char* defaultValue) const {
    return read(key, QString::fromUtf8(defaultValue));
}

QString SettingsStore::read(const QString& key, int defaultValue) const {
    return read(key, QString::number(defaultValue));
}

QString SettingsStore::read(const QString& key, bool defaultValue) const {
    // A Boolean default reads back in its text form.
    return read(key, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
}

void SettingsStore::write(const QString& key, const QString& value) {
    // A QSettings keeps a failed status for good, even once the file can be
    // written again; a fresh one tells whether this write succeeds.
    if (settings_->status() != QSettings::NoError)
        settings_ = std::make_unique<QSettings>(fileName_, QSettings::IniFormat);
    settings_->setValue(keyPath(key), value);
    // setValue alone changes only memory; the sync makes the file access happen now, so the status
    // below speaks for this write.
    settings_->sync();
    if (settings_->status() == QSettings::NoError)
        return;
    throw AppError(ErrorNumber::PathFileAccessError,
                   QStringLiteral("Cannot write the setting %1 to %2").arg(key, fileName_));
}

QString SettingsStore::fileName() const { return settings_->fileName(); }
