#pragma once

// Layers chosen by a pattern over their path: the enclosing groups and the
// layer's name joined by "/" ("Group/Sub/Layer"), matched case-blind; "*"
// matches any characters, "/" included, and "?" one. A name holding "/"
// itself ("Brightness/Contrast 1") is matched as it stands.
//
//   LayerGlob glob(QStringLiteral("ui/*button*"));
//   glob.matches(LayerPath({"UI", "Menu"}, "Play Button"));  // true

#include <QString>
#include <QStringList>

#include <vector>

class LayerGlob {
public:
    explicit LayerGlob(QString pattern);
    const QString& pattern() const { return pattern_; }
    bool matches(const QString& layerPath) const;

private:
    QString pattern_;  // folded to lower case
};

// Whether any of the globs matches.
bool AnyMatches(const std::vector<LayerGlob>& globs, const QString& layerPath);

QString LayerPath(const QStringList& groups, const QString& name);
