/*
 * Translates a picture failure through one switch and pairs the number with the failure's own
 * description.
 */
#include "export/window/picture_errors.h"

namespace {

int NumberOf(PictureFailure failure) {
    // Without a default label, a compiler that checks enum switches can point out a PictureFailure
    // left without a number.
    switch (failure) {
    case PictureFailure::FileNotFound:
        return ErrorNumber::FileNotFound;
    case PictureFailure::PathNotFound:
        return ErrorNumber::PathNotFound;
    case PictureFailure::PermissionDenied:
        return ErrorNumber::PermissionDenied;
    case PictureFailure::DiskFull:
        return ErrorNumber::DiskFull;
    case PictureFailure::FileAccess:
        return ErrorNumber::PathFileAccessError;
    case PictureFailure::InvalidPicture:
        return ErrorNumber::InvalidPicture;
    case PictureFailure::OutOfMemory:
        return ErrorNumber::OutOfMemory;
    }
    // Reached only by a value outside the cases above.
    return ErrorNumber::PathFileAccessError;
}

}  // namespace

AppError AsAppError(const PictureError& error) {
    return AppError(NumberOf(error.failure()), error.description());
}
