#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>
#include <functional>

class QAction;
class QPushButton;
class QWidget;
class RichMessageBox;

// Everything that puts a picture into a chat window's input box: "截屏" (a
// screen region), "发图" (the picture browser), images pasted into the input
// box and picture files or image data dropped on the window. Pictures that do
// not fit the rules are refused with a message; converted pictures enter the
// box as JPEG files.
class ChatPictures : public QObject {
    Q_OBJECT
public:
    // The parts of the chat window it works on; it lives as long as the window.
    struct Parts {
        QWidget* window = nullptr;
        QPushButton* shot = nullptr;     // "截屏"
        QPushButton* picture = nullptr;  // "发图"
        RichMessageBox* input = nullptr;
        std::function<void()> showWindow;  // shows the window again after a shot
    };
    explicit ChatPictures(const Parts& parts);

    // "截屏时隐藏当前窗口": the chat window is hidden while the screen is cut.
    bool hidesWindowOnShot() const;
    QAction* hideOnShotOption() const { return hideOnShot_; }

    void takeScreenShot();
    void choosePicture();
    // Inserts a picture file (converted when needed); false with a message when refused.
    bool insertFile(const QString& path);
    // Inserts an image written as JPEG; false with a message when refused.
    bool insertImage(const QImage& image);
    // Dropped or pasted files: a picture file asks what to do with it.
    void handleFiles(const QStringList& paths);

signals:
    // A dropped file is to be sent as a file.
    void sendFileRequested(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void capture(bool restore);
    bool insertPrepared(const QString& path, const QString& error);

    Parts chat_;
    QAction* hideOnShot_;
};
