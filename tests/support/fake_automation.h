#pragma once

#include "export/window/photoshop_automation.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <set>

class PictureClipboard;

// A scripted automation server: documents are trees of layers given by the
// test, every member call is logged, and chosen members fail.
struct FakeLayer {
    QString name;
    bool group = false;
    std::vector<FakeLayer> children;
    QSize size{4, 3};  // an empty size copies no picture
    QPoint position{0, 0};
    bool visible = true;
    int opacity = 255;
    QString blendKey = QStringLiteral("norm");
    QColor colour{200, 30, 60};
    bool failCopy = false;
    int reportedCount = -1;  // a group claiming another number of children
};

FakeLayer Pixels(const QString& name, QColor colour = QColor(200, 30, 60), QSize size = {4, 3});
FakeLayer Group(const QString& name, std::vector<FakeLayer> children);

class FakeAutomation {
public:
    // Documents by path; a path not listed here (nor an existing .bmp) fails to open.
    std::map<QString, std::vector<FakeLayer>> documents;
    QSize canvas{100, 80};  // of every document
    std::set<QString> failOpen;
    // Every member call, e.g. "Open /in/a.psd", "Copy Title", "SaveAs /out/x.psd", "Close 2",
    // "quit".
    QStringList calls;
    // Runs at each member call, before it acts.
    std::function<void(const QString& call)> onCall;

    void registerIn(automation::Factory& factory);
    std::shared_ptr<automation::Application> createApplication(PictureClipboard& clipboard);
    int created = 0;

    void log(const QString& call);
    // The picture a layer copies: its colour, opaque, at its size.
    static QImage pictureOf(const FakeLayer& layer);
};
