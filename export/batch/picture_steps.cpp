#include "export/batch/picture_steps.h"

#include "export/batch/plan.h"
#include "pictures/canvas.h"

std::vector<PictureStep> PictureStepsFor(const BatchSettings& settings) {
    std::vector<PictureStep> steps;
    if (settings.canvas)
        steps.push_back([](std::unique_ptr<PictureRows> picture, const LayerPlace& place) {
            return CanvasRows(std::move(picture), place.topLeft, place.document);
        });
    return steps;
}
