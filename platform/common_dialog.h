#pragma once

#include <QObject>
#include <QString>

class Dialogs;
class QWidget;

// The file dialog component: its settings are properties set before each
// showing; after ShowOpen, FileName holds the dialog's returned name text,
// empty on cancel, the full path for one file, or the folder and each name
// separated by one NUL for several.
class CommonDialog : public QObject {
    Q_OBJECT
public:
    enum Flag : int {
        ReadOnly = 0x1,
        AllowMultiselect = 0x200,
        Explorer = 0x80000,
        LongNames = 0x200000,
    };

    explicit CommonDialog(QObject* parent = nullptr);

    QString FileName;
    QString DialogTitle;
    QString Filter;
    int Flags = 0;
    int MaxFileSize = 260;

    // Throws AppError 20476 when the chosen names do not fit MaxFileSize.
    void ShowOpen(Dialogs& dialogs, QWidget* owner);
};
