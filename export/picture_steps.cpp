#include "export/picture_steps.h"

#include "export/batch_plan.h"
#include "pictures/canvas.h"

std::vector<PictureStep> PictureStepsFor(const BatchSettings& settings) {
    std::vector<PictureStep> steps;
    if (settings.canvas)
        steps.push_back([](const QImage& picture, const LayerPlace& place) {
            return PlaceOnCanvas(picture, place.topLeft, place.document);
        });
    return steps;
}
