#include "platform/app_error.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

AppError::AppError(int number, QString description)
    : number_(number), description_(std::move(description)), utf8_(description_.toUtf8()) {}

void ThrowFileError(const QString& path, int error, int missing) {
    const QString quoted = QStringLiteral("\"%1\"").arg(path);
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        if (missing == ErrorNumber::FileNotFound)
            throw AppError(missing, QStringLiteral("File not found: %1").arg(quoted));
        throw AppError(missing, QStringLiteral("Path not found: %1").arg(quoted));
    case EACCES:
    case EPERM:
    case EROFS:
        throw AppError(ErrorNumber::PermissionDenied,
                       QStringLiteral("Permission denied: %1 (%2)").arg(quoted, reason));
    case ENOSPC:
    case EDQUOT:
        throw AppError(ErrorNumber::DiskFull,
                       QStringLiteral("Disk full while writing %1").arg(quoted));
    default:
        throw AppError(ErrorNumber::PathFileAccessError,
                       QStringLiteral("Path/File access error: %1 (%2)").arg(quoted, reason));
    }
}

ErrorInfo describeException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return {e.number(), e.description()};
    } catch (const std::bad_alloc&) {
        return {ErrorNumber::OutOfMemory, QStringLiteral("Out of memory")};
    } catch (const std::system_error& e) {
        return {ErrorNumber::PathFileAccessError, QString::fromLocal8Bit(e.what())};
    } catch (const std::exception& e) {
        return {ErrorNumber::AutomationError, QString::fromUtf8(e.what())};
    } catch (...) {
    }
    return {ErrorNumber::AutomationError, QStringLiteral("Unexpected error")};
}
