#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;
class QVariantAnimation;

// The file panel in the side area of a chat window: "发送文件进度", the send
// bar with its "*" stop button and status text, then "文件接收进度", the
// receive bar and its status text. The bars glide to each new value, so a
// transfer moves smoothly between the reports. A finished receive shows
// links that open the file or its folder.
class FileProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit FileProgressPanel(QWidget* parent = nullptr);

    // value of maximum bytes; the bar's range is the maximum.
    void setSendProgress(qint64 value, qint64 maximum);
    void setReceiveProgress(qint64 value, qint64 maximum);
    // Status texts as the transfer gives them ("\r\n" breaks a line).
    void setSendStatus(const QString& text);
    void setReceiveStatus(const QString& text);
    // After a whole file arrived: the links under the receive status.
    void showReceivedFile(const QString& path);

    QProgressBar* sendBar() const { return sendBar_; }
    QProgressBar* receiveBar() const { return receiveBar_; }
    QLabel* sendStatus() const { return sendStatus_; }
    QLabel* receiveStatus() const { return receiveStatus_; }
    QToolButton* stopButton() const { return stop_; }
    // Where the bar is heading (its value once the glide has ended).
    int sendTarget() const { return sendTarget_; }
    int receiveTarget() const { return receiveTarget_; }

signals:
    void stopRequested();                     // the "*" button
    void openRequested(const QString& path);  // a link: the file or its folder

private:
    void setProgress(QProgressBar* bar, QVariantAnimation* glide, int* target, qint64 value,
                     qint64 maximum);

    QProgressBar* sendBar_;
    QProgressBar* receiveBar_;
    QLabel* sendStatus_;
    QLabel* receiveStatus_;
    QToolButton* stop_;
    QVariantAnimation* sendGlide_;
    QVariantAnimation* receiveGlide_;
    int sendTarget_ = 0;
    int receiveTarget_ = 0;
};
