/*
 * Takes over the given picture without asking for a repaint.
 */
#include "platform/picture_box.h"

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {}

void PictureBox::setPicture(QImage picture) { picture_ = std::move(picture); }
