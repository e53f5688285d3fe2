#pragma once

#include <QImage>

#include <optional>

class PictureClipboard;

// The picture on the clipboard, read with up to 1000 attempts; none when
// every attempt failed. format 0 takes whatever picture is offered. A
// clipboard that holds no picture gives a null image (a handle of 0).
std::optional<QImage> GetClipboardPicture(PictureClipboard& clipboard, int& format);
