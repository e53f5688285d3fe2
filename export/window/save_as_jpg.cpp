/*
 * Encodes a picture as JPEG within one start-up and shut-down of the codec. The helper hands back
 * a status instead of throwing, so a failed save still reaches the shut-down before it becomes an
 * AppError.
 */
#include "export/window/save_as_jpg.h"

#include "platform/app_error.h"

#include <string>

using imaging::Status;

namespace {

// Bitmap, encoder look-up and save; the bitmap is disposed of whatever the save returns.
Status saveThroughBitmap(imaging::ImagingCodec& codec, const QImage& picture, const QString& path,
                         std::int32_t quality) {
    imaging::CodecBitmap* bitmap = nullptr;
    Status status = codec.createBitmapFromPicture(picture, nullptr, &bitmap);
    if (status != Status::Ok)
        return status;

    // A failed parse leaves zero identifiers, which the save then rejects.
    imaging::Clsid encoder;
    codec.identifierFromString(imaging::kJpegEncoderText, &encoder);
    imaging::EncoderParameters parameters;
    parameters.count = 1;
    codec.identifierFromString(imaging::kQualityParameterText, &parameters.parameter[0].guid);
    parameters.parameter[0].numberOfValues = 1;
    parameters.parameter[0].type = imaging::kValueTypeLong;
    // Only the address is stored, so quality must live until the save returns; the long type is
    // read as 32 bits, hence std::int32_t here.
    parameters.parameter[0].value = &quality;

    // A named string keeps the buffer behind c_str() alive during the save.
    const std::u16string path16 = path.toStdU16String();
    status = codec.saveImageToFile(bitmap, path16.c_str(), &encoder, &parameters);
    codec.disposeImage(bitmap);
    return status;
}

}  // namespace

void SavePictureJPG(const QImage& picture, const QString& path, std::uint8_t quality,
                    imaging::ImagingCodec& codec) {
    std::uintptr_t token = 0;
    const imaging::StartupInput input;
    Status status = codec.startup(&token, &input, nullptr);
    // A failed start-up skips both the save and the shut-down, and its status goes to the throw
    // below.
    if (status == Status::Ok) {
        status = saveThroughBitmap(codec, picture, path, quality);
        codec.shutdown(token);
    }
    if (status != Status::Ok)
        throw AppError(ErrorNumber::InvalidProcedureCall,
                       QStringLiteral("Cannot save the image. GDI+ Error:") +
                           QString::number(static_cast<int>(status)));
}
