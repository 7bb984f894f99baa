#pragma once
// The video window: the remote picture above the local one, each under its
// caption, both areas sharing the client height equally.

#include <QDialog>

class QLabel;
class QFrame;

namespace camwave {

class VideoPane;

class VideoWindow : public QDialog {
public:
    // The dialog's template is 134 x 207 dialog units; these are its pixels.
    static constexpr int kInitialWidth = 201;
    static constexpr int kInitialHeight = 336;

    VideoWindow();

    VideoPane* remotePane() const { return remotePane_; }
    VideoPane* localPane() const { return localPane_; }
    void setLocalCaption(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutFor(int width, int height);

    QLabel* remoteText_;
    QFrame* remoteArea_;
    QLabel* localText_;
    QFrame* localArea_;
    VideoPane* remotePane_;
    VideoPane* localPane_;
};

}  // namespace camwave
