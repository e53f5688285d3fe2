#pragma once

#include "export/window/imaging_codec.h"

#include <QImage>
#include <QString>

#include <cstdint>

// Saves a picture as a JPEG file at `quality` (0-100) through the codec
// layer: start-up, bitmap, save, dispose, shut-down. The first failing step
// ends it with AppError 5 "Cannot save the image. GDI+ Error:<status>"; what
// was started is still disposed of and shut down first. A file the failed
// save left behind stays.
void SavePictureJPG(const QImage& picture, const QString& path, std::uint8_t quality,
                    imaging::ImagingCodec& codec = imaging::defaultImagingCodec());
