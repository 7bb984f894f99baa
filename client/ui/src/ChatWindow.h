#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <functional>

#include "RichMessageBox.h"

class FacePicker;
class QLabel;
class QPushButton;

// The conversation with one contact or group: history view and input box,
// "发送" / "发送关闭" / Ctrl+Enter, the face picker, "聊天记录", and the
// places of the file, picture, emoticon and call buttons.
//
// The window object lives as long as its tree entry; the window is "created"
// when first shown. Messages shown before that wait in a list with their
// arrival time and appear 200 ms after the first showing. Closing, Esc and
// minimising send what is typed and hide; the window is never destroyed.
class ChatWindow : public QDialog {
  Q_OBJECT
 public:
  using Segments = QList<RichMessageBox::Segment>;

  static const QColor kOwnColor;
  static const QColor kOtherColor;

  ChatWindow(const QString& contactName, bool isGroup, QWidget* parent = nullptr);

  // The user's own name for the headers of own messages.
  void setOwnName(const QString& name) { ownName_ = name; }
  // Decides whether pictures may be sent now (the interval depends on the
  // level); it shows its own notice and returns false to keep the input.
  void setPictureGate(std::function<bool()> gate) { pictureGate_ = std::move(gate); }

  // Shows the window (created on first use, centred, title "与%s对话").
  void showChat();
  bool created() const { return created_; }

  // Shows a plain message: header in green (own) or blue, the body in black
  // with face codes as images. Before the window exists it waits.
  void showMessage(const QString& name, const QString& text, bool own, const QDateTime& time = {});
  // Shows a rich message: text parts ("M") and pictures ("P", local paths).
  void showRichMessage(const QString& name, const Segments& parts, bool own, const QDateTime& time = {});

  // Sends what the input box holds (plain or with pictures).
  void send();
  // Appends a chosen face code at the end of the input box.
  void addFace(const QString& code);
  // The position at which the face picker opens, from the "表情" button.
  QPoint facePickerPosition() const;

  RichMessageBox* history() const { return history_; }
  RichMessageBox* input() const { return input_; }
  QPushButton* button(const QString& name) const;
  QWidget* sideArea() const { return side_; }
  int waitingCount() const { return waiting_.size(); }
  bool isGroup() const { return isGroup_; }

 signals:
  void sendPlainRequested(const QString& text);
  void sendRichRequested(const Segments& segments);
  // A line for the conversation log: header, body, "\r\n".
  void logAppend(const QString& text);
  void openLogRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void reject() override;

 private:
  struct Waiting {
    QString name;
    QString text;
    Segments parts;
    bool rich = false;
    bool own = false;
    QDateTime time;
  };
  void sendPlain();
  void sendAndHide();
  void showWaiting();
  void appendHeader(const QString& name, bool own, const QDateTime& time);
  QString header(const QString& name, const QDateTime& time) const;
  QPushButton* addButton(const QString& objectName, const QString& text, bool enabled);

  QString contactName_;
  bool isGroup_;
  QString ownName_;
  bool created_ = false;
  bool faceShown_ = false;
  RichMessageBox* history_;
  RichMessageBox* input_;
  QLabel* hint_;
  QWidget* side_;
  FacePicker* picker_ = nullptr;
  QList<Waiting> waiting_;
  std::function<bool()> pictureGate_;
};
