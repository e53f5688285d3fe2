#pragma once

// A picture with layers rendered beneath and above it (--underlay,
// --overlay), laid over each other a band at a time as the editor lays
// normal layers: each rendering covers the picture's own rectangle.
//
//   auto rows = StackedRows(std::move(under), std::move(picture), std::move(over));

#include "pictures/picture_rows.h"

#include <memory>

// `under` and `over` may be null; when given they have the picture's size.
std::unique_ptr<PictureRows> StackedRows(std::unique_ptr<PictureRows> under,
                                         std::unique_ptr<PictureRows> picture,
                                         std::unique_ptr<PictureRows> over);
