#pragma once

namespace automation {
class Factory;
}

// The built-in document engine, serving the automation surface in place of
// Photoshop: PSD and PSB documents are read by the engine in psd/, any other
// picture Qt reads opens as a one-layer document. Registered under the
// Photoshop ProgID.
void RegisterDocumentEngine(automation::Factory& factory);
