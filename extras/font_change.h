#pragma once

#include <QObject>

// The program's own announcement that fonts were added to or removed from the
// font table. Qt's font database signals every change, asked for or not; this
// one is sent only by those who were asked to announce theirs.
class FontChangeBroadcast : public QObject {
    Q_OBJECT
public:
    static FontChangeBroadcast& instance();

    // Tells every receiver at once, before returning.
    void send() { emit FontChange(); }

signals:
    void FontChange();
};
