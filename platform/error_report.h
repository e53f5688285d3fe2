#pragma once

#include <QString>

class Dialogs;
class QWidget;

// The text of the one error box: the description, CR LF, the handler's
// context, "at line " and the label, two bare CRs, and the request to send a
// screenshot to support.
QString ErrorReportText(const QString& description, const QString& context, int label);

// Shows that box: caption "Application Error", warning icon, OK only.
void ShowErrorReport(Dialogs& dialogs, QWidget* owner, const QString& description,
                     const QString& context, int label);
