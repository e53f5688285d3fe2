#include "platform/error_report.h"

#include "platform/dialogs.h"
#include "platform/vendor.h"

QString ErrorReportText(const QString& description, const QString& context, int label) {
    return description + QStringLiteral("\r\n") + context + QStringLiteral("at line ") +
           QString::number(label) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + Vendor::kSupportEmail;
}

void ShowErrorReport(Dialogs& dialogs, QWidget* owner, const QString& description,
                     const QString& context, int label) {
    dialogs.messageBox(owner, ErrorReportText(description, context, label),
                       QStringLiteral("Application Error"), DialogButtons::Ok,
                       DialogIcon::Exclamation);
}
