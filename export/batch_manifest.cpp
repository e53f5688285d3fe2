#include "export/batch_manifest.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject LayerEntry(const BatchLayer& layer) {
    QJsonObject entry{
        {QStringLiteral("groups"), QJsonArray::fromStringList(layer.groups)},
        {QStringLiteral("name"), layer.name},
        {QStringLiteral("index"), layer.index},
        {QStringLiteral("left"), layer.facts.left},
        {QStringLiteral("top"), layer.facts.top},
        {QStringLiteral("right"), layer.facts.right},
        {QStringLiteral("bottom"), layer.facts.bottom},
        {QStringLiteral("visible"), layer.facts.visible},
        {QStringLiteral("opacity"), layer.facts.opacity},
        {QStringLiteral("blendKey"), layer.facts.blendKey},
    };
    if (layer.kind == BatchLayer::Kind::Composite)
        entry.insert(QStringLiteral("composite"), true);
    if (layer.kind == BatchLayer::Kind::MergedGroup)
        entry.insert(QStringLiteral("mergedGroup"), true);
    if (!layer.holds.isEmpty())
        entry.insert(QStringLiteral("holds"), QJsonArray::fromStringList(layer.holds));
    if (!layer.unrendered.isEmpty())
        entry.insert(QStringLiteral("unrendered"), QJsonArray::fromStringList(layer.unrendered));
    switch (layer.outcome) {
    case BatchLayer::Outcome::Written:
    case BatchLayer::Outcome::Planned:
        // The name alone: the files sit together in the output folder the run was given.
        entry.insert(QStringLiteral("file"), QFileInfo(layer.file).fileName());
        break;
    case BatchLayer::Outcome::NoPixels:
        entry.insert(QStringLiteral("skipped"), QStringLiteral("no pixels"));
        break;
    case BatchLayer::Outcome::EmptyAfterTrim:
        entry.insert(QStringLiteral("skipped"), QStringLiteral("empty after trim"));
        break;
    case BatchLayer::Outcome::Failed:
        entry.insert(QStringLiteral("error"), layer.reason);
        break;
    case BatchLayer::Outcome::NotAttempted:
        entry.insert(QStringLiteral("error"), QStringLiteral("not attempted"));
        break;
    }
    return entry;
}

}  // namespace

QByteArray BatchManifest(const std::vector<BatchDocument>& documents) {
    QJsonArray entries;
    for (const BatchDocument& document : documents) {
        QJsonObject entry{{QStringLiteral("document"), document.path}};
        if (!document.error.isEmpty()) {
            entry.insert(QStringLiteral("error"), document.error);
            entries.append(entry);
            continue;
        }
        entry.insert(QStringLiteral("width"), document.width);
        entry.insert(QStringLiteral("height"), document.height);
        QJsonArray layers;
        for (const BatchLayer& layer : document.layers)
            if (!layer.group)
                layers.append(LayerEntry(layer));
        entry.insert(QStringLiteral("layers"), layers);
        entries.append(entry);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("documents"), entries}})
        .toJson(QJsonDocument::Indented);
}
