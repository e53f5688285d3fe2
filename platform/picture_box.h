#pragma once

#include <QImage>
#include <QLabel>

// A picture box: holds one picture that code loads into it and reads back.
// It draws nothing; the program only uses it as a scratch bitmap.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setPicture(QImage picture);
    const QImage& picture() const { return picture_; }

private:
    QImage picture_;
};
