#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The skin component: loads a skin file, a Qt style sheet, and applies it to
// a window.
class SkinFramework : public QObject {
    Q_OBJECT
public:
    explicit SkinFramework(QObject* parent = nullptr);

    // Throws AppError when the file cannot be read.
    void LoadSkin(const QString& path, const QString& iniFileName);
    void ApplyWindow(QWidget* window);

    int ApplyOptions() const { return applyOptions_; }
    void setApplyOptions(int options) { applyOptions_ = options; }

    const QString& styleSheet() const { return styleSheet_; }

private:
    QString styleSheet_;
    int applyOptions_ = 0;
};
