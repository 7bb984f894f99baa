#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>

namespace snapframe {

// The frozen screen shown full size, on which the user drags a selection,
// adjusts it by its handles or moves it, and double-clicks inside it to take
// it. Coordinates are the widget's (logical) ones; the frozen image holds the
// screen's pixels at `devicePixelRatio` pixels per logical unit, and a taken
// image is cut from it, so it has the screen's own pixels.
class CaptureOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CaptureOverlay(const QImage& frozen, qreal devicePixelRatio = 1.0,
                            QWidget* parent = nullptr);

    bool hasSelection() const { return hasSelection_; }
    bool selecting() const { return selecting_; }
    // The selection with its corners ordered; null when there is none.
    QRect selection() const;
    // The info panel's text as built: pixel line, then the help for the state.
    QString infoText() const { return infoText_; }
    QLabel* infoPanel() const { return panel_; }

signals:
    // A selection was taken (it is on the clipboard as well).
    void captured(const QImage& image);
    // The capture ended, with or without an image.
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a press on the frame grabs: nothing, the whole frame, or edges.
    enum Edge { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, Move = 16 };
    int hitTest(QPoint p) const;
    QList<QRect> handleRects() const;
    void clearSelection();
    void updateInfo(QPoint pointer);
    void refresh();
    void capture();
    void end();
    void paintMeasureBox(class QPainter& painter) const;

    QImage frozen_;
    qreal dpr_;
    QLabel* panel_;
    bool panelLeft_ = false;
    bool buttonDown_ = false;
    bool selecting_ = false;
    bool hasSelection_ = false;
    bool ended_ = false;
    QPoint press_;
    QPoint pointer_;
    // The selection's two corners as dragged (the second may lie above or left
    // of the first); right and bottom are exclusive.
    QPoint corner1_{-1, -1};
    QPoint corner2_{-1, -1};
    int tracking_ = None;
    QRect trackStart_;
    QString infoText_;
};

}  // namespace snapframe
