#pragma once

#include <QString>

namespace psd {
struct LayerNode;
}

// What a layer is beside its pixels, as the document's headers hold it.
struct LayerFacts {
    int left = 0, top = 0, right = 0, bottom = 0;  // in document coordinates
    bool visible = true;                           // the layer's own flag
    int opacity = 255;
    QString blendKey = QStringLiteral("norm");  // four characters, as stored

    // A layer with empty bounds has no picture.
    bool hasPixels() const { return right > left && bottom > top; }
};

LayerFacts FactsOf(const psd::LayerNode& node);
