/*
 * Draws a percentage as a whole-number bar from 0 to 100 under a free caption.
 */
#include "platform/text_progress_bar.h"

#include <algorithm>
#include <cmath>

TextProgressBar::TextProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TextProgressBar::setPercent(double value) {
    // The value is kept unclamped: 150.0 fills the bar, yet percent() still returns 150.0.
    percent_ = value;
    setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0))));
}

void TextProgressBar::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}
