#include "platform/app_error.h"

#include <new>
#include <system_error>

AppError::AppError(int number, QString description)
    : number_(number), description_(std::move(description)), utf8_(description_.toUtf8()) {}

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
