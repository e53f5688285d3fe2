/*
 * Case-folds the pattern once and each path as it is tested, then scans both from left to right,
 * going back to the last recorded star when they disagree.
 */
#include "export/batch/layer_glob.h"

#include <vector>

LayerGlob::LayerGlob(QString pattern) : pattern_(std::move(pattern).toCaseFolded()) {}

bool LayerGlob::matches(const QString& layerPath) const {
    const QString text = layerPath.toCaseFolded();
    // Greedy with one backtrack point: the last "*" seen and where it began to match.
    qsizetype p = 0, t = 0, star = -1, resume = 0;
    while (t < text.size()) {
        if (p < pattern_.size() && (pattern_[p] == QLatin1Char('?') || pattern_[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern_.size() && pattern_[p] == QLatin1Char('*')) {
            star = p++;
            resume = t;
        } else if (star >= 0) {
            // With pattern "a*c" and text "abcc", the first c is taken, the pattern runs out with
            // one c left, and the scan restarts behind the star one character later, so that the
            // last c matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern_.size() && pattern_[p] == QLatin1Char('*'))
        ++p;
    return p == pattern_.size();
}

bool AnyMatches(const std::vector<LayerGlob>& globs, const QString& layerPath) {
    for (const LayerGlob& glob : globs)
        if (glob.matches(layerPath))
            return true;
    return false;
}

QString LayerPath(const QStringList& groups, const QString& name) {
    QStringList parts = groups;
    parts.append(name);
    return parts.join(QLatin1Char('/'));
}
