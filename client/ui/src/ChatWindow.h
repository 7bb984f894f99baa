#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <functional>

#include "RichMessageBox.h"

class ChatPictures;
class FacePicker;
class QLabel;
class QMimeData;
class QPushButton;

// The conversation with one contact or group: history view and input box,
// "发送" / "发送关闭" / Ctrl+Enter, the face picker, "聊天记录", the call
// buttons, and the places of the file, picture and emoticon buttons.
//
// The window object lives as long as its tree entry; the window is "created"
// when first shown. Messages shown before that wait in a list with their
// arrival time and appear 200 ms after the first showing. Closing, Esc and
// minimising send what is typed and hide; the window is never destroyed.
class ChatWindow : public QDialog {
    Q_OBJECT
public:
    // Parts of a shown message: text, face image path, picture path.
    using Segments = QList<RichMessageBox::Segment>;
    // What became of a send: sent, nothing to send, or refused (the input stays).
    enum class SendOutcome { Sent, Nothing, Refused };
    // Takes the input box's segments (text, picture path) and sends them.
    using Sender = std::function<SendOutcome(const Segments&)>;

    static const QColor kOwnColor;
    static const QColor kOtherColor;

    ChatWindow(const QString& contactName, bool isGroup, QWidget* parent = nullptr);

    void setSender(Sender sender) { sender_ = std::move(sender); }

    // Shows the window (created on first use, centred, title "与%s对话").
    void showChat();
    bool created() const { return created_; }

    // Appends a message: the header in green (own) or blue, the parts in black,
    // then a line break. Before the window was first shown it waits and is
    // shown 200 ms after the first showing.
    void appendLine(const QString& header, bool own, const Segments& parts);
    // Lines of this conversation from earlier runs: greyed, above a line,
    // before everything else the window shows.
    struct Line {
        QString header;
        bool own = false;
        Segments parts;
    };
    void appendEarlier(const QList<Line>& lines);

    // Sends what the input box holds through the sender; clears it unless refused.
    void send();
    // Appends a chosen face code at the end of the input box.
    void addFace(const QString& code);
    // The position at which the face picker opens, from the "表情" button.
    QPoint facePickerPosition() const;

    // The call buttons' texts carry the state of a call with this contact.
    void setCallTexts(const QString& voiceText, const QString& videoText);

    RichMessageBox* history() const { return history_; }
    RichMessageBox* input() const { return input_; }
    QPushButton* button(const QString& name) const;
    QWidget* sideArea() const { return side_; }
    int waitingCount() const { return waiting_.size(); }
    bool isGroup() const { return isGroup_; }
    // A dropped file goes to the picture path when its lower-cased name
    // contains ".jpg", ".bmp", ".gif" or ".jpeg".
    static bool isPictureName(const QString& path);
    // Screen shots, the picture browser, pasted and dropped pictures.
    ChatPictures* pictures() const { return pictures_; }

signals:
    void openLogRequested();
    // Ctrl+F: search the history of this conversation.
    void historyRequested();
    // "发送文件", and a file that is not a picture dropped on the window.
    void sendFileRequested();
    void fileDropped(const QString& path);
    // The call buttons: "语 音 聊 天", "视频聊天" (or their hang-up texts) and "显示视频".
    void voiceCallClicked();
    void videoCallClicked();
    void showVideoClicked();
    // Shown again or hidden by the user.
    void visibilityChanged(bool visible);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Waiting = Line;
    void appendColoredLine(const Line& line, const QColor& header, const QColor& text);
    void sendAndHide();
    void showWaiting();
    QPushButton* addButton(const QString& objectName, const QString& text, bool enabled);
    // Local files dropped anywhere on the window, the two text boxes included.
    static bool hasLocalFiles(const QMimeData* data);
    void dropFiles(const QMimeData* data);

    QString contactName_;
    bool isGroup_;
    bool created_ = false;
    bool faceShown_ = false;
    RichMessageBox* history_;
    RichMessageBox* input_;
    QLabel* hint_;
    QWidget* side_;
    FacePicker* picker_ = nullptr;
    ChatPictures* pictures_ = nullptr;
    QList<Waiting> waiting_;
    QList<Line> earlier_;
    Sender sender_;
};
