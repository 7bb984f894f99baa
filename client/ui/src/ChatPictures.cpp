/*
 * Gives a chat window its ways to add pictures: the screen-shot button with its hide-window
 * option, the picture-file button, images and files handed over by the input box, and image data
 * dropped on the window. Each picture goes through PictureIntake to become a prepared file, which
 * is then inserted into the input box. Files that are not pictures, or that the user chooses to
 * send, leave through sendFileRequested.
 */
#include "ChatPictures.h"

#include <snapframe/snapframe.h>

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include "PictureActionDialog.h"
#include "PictureChoiceDialog.h"
#include "PictureIntake.h"
#include "RichMessageBox.h"

namespace {
// Time the window manager gets to take the hidden chat window off the screen
// before the screen is frozen.
constexpr int kHideSettleMs = 250;

bool isAnyPicture(const QString& path) {
    return PictureIntake::isPictureName(path) || PictureIntake::isConvertibleName(path);
}

QStringList localFiles(const QMimeData* mime) {
    QStringList out;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) out.append(url.toLocalFile());
    }
    return out;
}
}  // namespace

// The QObject parent is the chat window, so this object is deleted along with it.
ChatPictures::ChatPictures(const Parts& parts) : QObject(parts.window), chat_(parts) {
    QPushButton* shot = parts.shot;
    QPushButton* picture = parts.picture;
    shot->setToolTip(QStringLiteral("截取屏幕"));
    picture->setToolTip(QStringLiteral("发送图片"));
    hideOnShot_ = new QAction(QStringLiteral("截屏时隐藏当前窗口"), shot);
    hideOnShot_->setCheckable(true);
    hideOnShot_->setChecked(true);
    // The option is on the button's context menu.
    shot->addAction(hideOnShot_);
    shot->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(shot, &QPushButton::clicked, this, &ChatPictures::takeScreenShot);
    connect(picture, &QPushButton::clicked, this, &ChatPictures::choosePicture);
    connect(parts.input, &RichMessageBox::imageReceived, this, &ChatPictures::insertImage);
    connect(parts.input, &RichMessageBox::filesReceived, this, &ChatPictures::handleFiles);
    parts.window->setAcceptDrops(true);
    parts.window->installEventFilter(this);
}

bool ChatPictures::hidesWindowOnShot() const {
    return hideOnShot_->isChecked();
}

void ChatPictures::takeScreenShot() {
    if (hidesWindowOnShot() && chat_.window->isVisible()) {
        chat_.window->hide();
        // The capture waits kHideSettleMs so the hidden window is off the screen first.
        // capture(true) shows the window again afterwards.
        QTimer::singleShot(kHideSettleMs, this, [this] { capture(true); });
    } else {
        capture(false);
    }
}

void ChatPictures::capture(bool restore) {
    QImage taken;
    // taken is read right after StartCatch returns, so only an image handed to the callback during
    // the call is inserted. A null image inserts nothing.
    snapframe::StartCatch(chat_.window, [&taken](const QImage& image) { taken = image; });
    // The window comes back whether or not a picture was taken.
    if (restore) chat_.showWindow();
    if (!taken.isNull()) insertImage(taken);
}

void ChatPictures::choosePicture() {
    PictureChoiceDialog dialog(chat_.window);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString path = dialog.chosenFile();
    // An accepted dialog with no file resets the remembered folder.
    if (path.isEmpty()) {
        PictureChoiceDialog::setLastFolder({});
        return;
    }
    // The folder is remembered only when the insert succeeded.
    if (insertFile(path)) PictureChoiceDialog::setLastFolder(QFileInfo(path).absolutePath());
}

bool ChatPictures::insertPrepared(const QString& path, const QString& error) {
    if (path.isEmpty()) {
        // An empty path with an empty error gives false with no warning.
        if (!error.isEmpty()) {
            QMessageBox::warning(chat_.window, chat_.window->windowTitle(), error);
        }
        return false;
    }
    return chat_.input->insertImage(path);
}

bool ChatPictures::insertFile(const QString& path) {
    QString error;
    const QString prepared = PictureIntake::prepareFile(path, &error);
    return insertPrepared(prepared, error);
}

bool ChatPictures::insertImage(const QImage& image) {
    QString error;
    const QString prepared = PictureIntake::prepareImage(image, &error);
    return insertPrepared(prepared, error);
}

void ChatPictures::handleFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        // Files that are not pictures go straight to sending. Each picture gets its own modal
        // dialog asking whether to send it or insert it.
        if (!isAnyPicture(path)) {
            emit sendFileRequested(path);
            continue;
        }
        PictureActionDialog dialog(path, chat_.window);
        dialog.exec();
        switch (dialog.action()) {
            case PictureActionDialog::Action::SendFile:
                emit sendFileRequested(path);
                break;
            case PictureActionDialog::Action::InsertPicture:
                insertFile(path);
                break;
            case PictureActionDialog::Action::Cancel:
                break;
        }
    }
}

bool ChatPictures::eventFilter(QObject* watched, QEvent* event) {
    // Image data dragged from another program (no files): inserted as a
    // captured picture. Dropped files are the window's (ChatWindow::dropFiles),
    // which hands them back to handleFiles.
    if (watched != chat_.window) return false;
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    // The event is left to the window when any local file comes with it or when there is no image
    // data. Both DragEnter and Drop are accepted so the drag is allowed, but only Drop inserts the
    // image.
    if (!localFiles(drop->mimeData()).isEmpty() || !drop->mimeData()->hasImage()) return false;
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        insertImage(qvariant_cast<QImage>(drop->mimeData()->imageData()));
    }
    return true;
}
