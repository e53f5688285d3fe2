#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The error every routine of the program raises: a number, as handlers and
// the error report know them, and a description the user can read.
class AppError : public std::exception {
public:
    AppError(int number, QString description);

    int number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    int number_;
    QString description_;
    QByteArray utf8_;
};

// Error numbers with a fixed meaning across the program.
namespace ErrorNumber {
inline constexpr int InvalidProcedureCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int FileNotFound = 53;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DiskFull = 61;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int ObjectNotSet = 91;
inline constexpr int CannotCreateObject = 429;
inline constexpr int InvalidPicture = 481;
inline constexpr int AutomationError = 1004;
inline constexpr int DocumentError = 8800;  // the document engine could not do what was asked
inline constexpr int FileNameBufferTooSmall = 20476;
}  // namespace ErrorNumber

// Number and description of whatever is in flight, for handlers that catch
// everything: an AppError keeps its own, anything else is described as well
// as it allows.
struct ErrorInfo {
    int number;
    QString description;
};
ErrorInfo describeException(std::exception_ptr error);
