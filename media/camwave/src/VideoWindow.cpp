/*
 * Builds the dialog's captions, frames and panes by hand, then layoutFor() places them from the
 * client size, once at construction and again on every resize.
 */
#include "VideoWindow.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "VideoPane.h"

namespace camwave {

VideoWindow::VideoWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName("videoWindow");
    setWindowTitle(QString());
    remoteText_ = new QLabel(QStringLiteral("远程视频"), this);
    remoteText_->setObjectName("remoteText");
    remoteText_->move(5, 5);
    remoteArea_ = new QFrame(this);
    remoteArea_->setObjectName("remoteArea");
    remoteArea_->move(5, 20);
    localText_ = new QLabel(QStringLiteral("本地视频"), this);
    localText_->setObjectName("localText");
    localArea_ = new QFrame(this);
    localArea_->setObjectName("localArea");
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->hide();
    remotePane_ = new VideoPane(remoteArea_);
    remotePane_->setObjectName("remotePane");
    localPane_ = new VideoPane(localArea_);
    localPane_->setObjectName("localPane");
    resize(kInitialWidth, kInitialHeight);
    layoutFor(kInitialWidth, kInitialHeight);
}

void VideoWindow::setLocalCaption(const QString& text) {
    localText_->setText(text);
    localText_->adjustSize();
}

void VideoWindow::resizeEvent(QResizeEvent* event) {
    // The base class handles the event first, and the children are placed afterwards.
    QDialog::resizeEvent(event);
    layoutFor(event->size().width(), event->size().height());
}

void VideoWindow::layoutFor(int width, int height) {
    // Leaves a 5-pixel margin on each side. Each picture area gets half of the height left after
    // 50 pixels for captions and gaps. At 201x336, w = 191 and h = 143, so the local caption sits
    // at y = 168 and the local area at y = 183.
    const int w = std::max(0, width - 10);
    const int h = std::max(0, static_cast<int>((height - 50) * 0.5));
    remoteArea_->resize(w, h);
    remotePane_->setGeometry(0, 0, w, h);
    localText_->move(5, h + 25);
    localArea_->setGeometry(5, h + 40, w, h);
    localPane_->setGeometry(0, 0, w, h);
}

}  // namespace camwave
