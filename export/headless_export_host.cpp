#include "export/headless_export_host.h"

#include "platform/app_error.h"
#include "platform/vendor.h"

HeadlessExportHost::HeadlessExportHost(Dialogs& dialogs, automation::Factory& factory,
                                       QString outputFolder, OutputFormat format,
                                       WalkObserver* observer)
    : dialogs_(dialogs),
      factory_(factory),
      outputFolder_(std::move(outputFolder)),
      format_(format),
      observer_(observer) {}

QString HeadlessExportHost::applicationTitle() const { return Product::kName; }

QString HeadlessExportHost::jobPath(int i) const {
    throw AppError(ErrorNumber::SubscriptOutOfRange,
                   QStringLiteral("Index out of bounds: entry %1 of 0").arg(i));
}
