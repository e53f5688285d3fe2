/*
 * Reads a style sheet file as UTF-8 and holds its text until ApplyWindow sets it on a window.
 */
#include "platform/skin_framework.h"

#include "platform/app_error.h"

#include <QFile>
#include <QWidget>

SkinFramework::SkinFramework(QObject* parent) : QObject(parent) {}

void SkinFramework::LoadSkin(const QString& path, const QString& /*iniFileName*/) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrorNumber::FileNotFound,
                       QStringLiteral("Cannot load the skin %1: %2").arg(path, file.errorString()));
    // Reached only after a successful open, so a failed load keeps the previous sheet. Windows
    // already styled change only when applied again.
    styleSheet_ = QString::fromUtf8(file.readAll());
}

void SkinFramework::ApplyWindow(QWidget* window) {
    if (window)
        window->setStyleSheet(styleSheet_);
}
