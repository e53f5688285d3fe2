#pragma once

#include <QProgressBar>

// A progress bar whose value is a percentage held as a double and whose
// caption is free text, shown on the bar.
class TextProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TextProgressBar(QWidget* parent = nullptr);

    void setPercent(double value);
    double percent() const { return percent_; }

    void setCaption(const QString& caption);
    QString caption() const { return caption_; }

    QString text() const override { return caption_; }

private:
    double percent_ = 0.0;
    QString caption_;
};
