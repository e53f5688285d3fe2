#pragma once

#include <QTreeWidget>

class QDragMoveEvent;
class QDropEvent;

// The job list's control: a report-style list with one column that reports
// its mouse, key and drop events by signal, with the key codes and mouse
// coordinates the list's handlers expect.
class ListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    // Windows virtual-key code of a Qt key (Delete is 46), 0 for keys without one.
    static int keyCode(int qtKey);

signals:
    void DblClick();
    void KeyDown(int keyCode);
    void ItemClick(QTreeWidgetItem* item);
    void MouseDown(int button, int shift, int x, int y);
    void MouseMove(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);
    // The receiver may refuse the drag with event->ignore().
    void OLEDragOver(QDragMoveEvent* event);
    void OLEDragDrop(QDropEvent* event);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
