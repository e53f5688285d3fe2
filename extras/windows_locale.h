#pragma once

#include <QLocale>

#include <cstdint>

// The Windows locale identifier of a locale, as font name tables tag their
// strings: the language and territory's own when the table knows them, else
// the language's main one, else en-US (0x0409), which the C locale also gives.
std::uint32_t WindowsLocaleId(const QLocale& locale);

// The system's default locale as a Windows locale identifier.
std::uint32_t GetSystemDefaultLCID();
