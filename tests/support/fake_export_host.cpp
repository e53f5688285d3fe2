#include "tests/support/fake_export_host.h"

#include "platform/app_error.h"

QString FakeExportHost::jobPath(int i) const {
    if (i < 1 || i > jobs.size())
        throw AppError(
            ErrorNumber::SubscriptOutOfRange,
            QStringLiteral("Index out of bounds: entry %1 of %2").arg(i).arg(jobs.size()));
    return jobs[i - 1];
}

void FakeExportHost::yield() {
    ++yields;
    if (onYield)
        onYield();
}
