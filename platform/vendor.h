#pragma once

#include <QString>

// The vendor's addresses, kept in one place.
namespace Vendor {
inline const QString kName = QStringLiteral("Velmora");
inline const QString kSupportEmail = QStringLiteral("support@velmora.example");
inline const QString kHomePage = QStringLiteral("https://velmora.example/tessaply");
inline const QString kContactPage = QStringLiteral("https://velmora.example/contact");
}  // namespace Vendor

// The product's names: the short one is the window caption, the full one
// gives the application title of message boxes.
namespace Product {
inline const QString kName = QStringLiteral("Tessaply");
inline const QString kFullName = QStringLiteral("Tessaply by Velmora Studio");
}  // namespace Product
