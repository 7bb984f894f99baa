#include "ChatWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "AssetPaths.h"
#include "FacePicker.h"

const QColor ChatWindow::kOwnColor(0, 155, 0);
const QColor ChatWindow::kOtherColor(0, 0, 200);

namespace {
// Buttons of features that are not wired yet: placed, but disabled.
struct ButtonDef {
  const char* name;
  const char* text;
  bool enabled;
};
const ButtonDef kButtons[] = {
    {"send", "发送", true},           {"sendClose", "发送关闭", true},   {"sendFile", "发送文件", false},
    {"face", "表情", true},           {"shot", "截屏", false},           {"picture", "发图", false},
    {"magic", "魔法", false},         {"voice", "语 音 聊 天", false},   {"video", "视频聊天", false},
    {"showVideo", "显示视频", false}, {"log", "聊天记录", true},
};

QString trimmedForSending(QString text) {
  text = text.trimmed();
  while (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
  return text;
}
}  // namespace

ChatWindow::ChatWindow(const QString& contactName, bool isGroup, QWidget* parent)
    : QDialog(parent, Qt::Window), contactName_(contactName), isGroup_(isGroup) {
  setWindowIcon(QIcon(AssetPaths::iconFile(QStringLiteral("zevi.png"))));
  history_ = new RichMessageBox(this);
  history_->setDefaultColor(QColor(255, 0, 0));
  input_ = new RichMessageBox(this);
  input_->setRegistersPictures(true);
  input_->setSendsOnCtrlEnter(true);
  connect(input_, &RichMessageBox::sendRequested, this, &ChatWindow::send);
  for (const ButtonDef& def : kButtons) {
    addButton(QString::fromLatin1(def.name), QString::fromUtf8(def.text), def.enabled);
  }
  hint_ = new QLabel(QStringLiteral("快捷键(CTRL+ENTER发送)"), this);
  side_ = new QWidget(this);
  side_->setObjectName(QStringLiteral("sideArea"));
  button(QStringLiteral("sendFile"))->setVisible(!isGroup);
  button(QStringLiteral("send"))->setDefault(false);
  button(QStringLiteral("send"))->setAutoDefault(false);
  connect(button(QStringLiteral("send")), &QPushButton::clicked, this, &ChatWindow::send);
  connect(button(QStringLiteral("sendClose")), &QPushButton::clicked, this, &ChatWindow::sendAndHide);
  connect(button(QStringLiteral("log")), &QPushButton::clicked, this, &ChatWindow::openLogRequested);
  connect(button(QStringLiteral("face")), &QPushButton::clicked, this, [this] {
    if (!picker_) {
      picker_ = new FacePicker(this);
      connect(picker_, &FacePicker::faceChosen, this, &ChatWindow::addFace);
    }
    picker_->showAt(facePickerPosition());
  });
  setMinimumSize(460, 360);
  resize(560, 440);
}

QPushButton* ChatWindow::addButton(const QString& objectName, const QString& text, bool enabled) {
  auto* b = new QPushButton(text, this);
  b->setObjectName(objectName);
  b->setEnabled(enabled);
  b->setAutoDefault(false);
  b->setStyleSheet(QStringLiteral("padding: 1px 2px;"));
  return b;
}

QPushButton* ChatWindow::button(const QString& name) const { return findChild<QPushButton*>(name); }

void ChatWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width();
  const int h = height();
  const int e = 4 * h / 7;
  const int shift = isGroup_ ? 60 : 0;
  history_->setGeometry(0, 0, w - 125, e);
  button(QStringLiteral("sendFile"))->setGeometry(5, e + 20, 56, 22);
  const int toolX[] = {63, 120, 175, 227};
  const char* tools[] = {"face", "shot", "picture", "magic"};
  for (int i = 0; i < 4; ++i) {
    button(QString::fromLatin1(tools[i]))->setGeometry(toolX[i] - shift, e + 17, 50, 24);
  }
  button(QStringLiteral("log"))->setGeometry(w - 178, e + 20, 53, 22);
  input_->setGeometry(5, e + 45, w - 125, h - e - 80);
  button(QStringLiteral("send"))->setGeometry(9, h - 30, 70, 24);
  hint_->setGeometry(91, h - 20, std::max(0, w - 195 - 91 - 4), 18);
  button(QStringLiteral("sendClose"))->setGeometry(w - 195, h - 30, 66, 24);
  button(QStringLiteral("voice"))->setGeometry(w - 110, 10, 105, 22);
  button(QStringLiteral("video"))->setGeometry(w - 115, 35, 58, 22);
  button(QStringLiteral("showVideo"))->setGeometry(w - 55, 35, 52, 22);
  side_->setGeometry(w - 110, 60, 105, h - 70);
}

QPoint ChatWindow::facePickerPosition() const {
  const QPushButton* b = button(QStringLiteral("face"));
  const QPoint topLeft = b->mapToGlobal(QPoint(0, 0));
  const double middle = topLeft.x() + b->width() / 2.0;
  return QPoint(static_cast<int>(middle - 220.5), topLeft.y() - 311);
}

void ChatWindow::showChat() {
  if (!created_) {
    created_ = true;
    setWindowTitle(QStringLiteral("与%1对话").arg(contactName_));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QTimer::singleShot(200, this, &ChatWindow::showWaiting);
  }
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  input_->setFocus();
}

void ChatWindow::showWaiting() {
  const QList<Waiting> waiting = std::exchange(waiting_, {});
  for (const Waiting& w : waiting) {
    if (w.rich) {
      showRichMessage(w.name, w.parts, w.own, w.time);
    } else {
      showMessage(w.name, w.text, w.own, w.time);
    }
  }
}

QString ChatWindow::header(const QString& name, const QDateTime& time) const {
  return name + QLatin1Char(' ') + time.toString(QStringLiteral(" HH:mm:ss ")) + QStringLiteral("\r\n");
}

void ChatWindow::appendHeader(const QString& name, bool own, const QDateTime& time) {
  history_->appendColored(header(name, time), own ? kOwnColor : kOtherColor);
}

void ChatWindow::showMessage(const QString& name, const QString& text, bool own, const QDateTime& time) {
  const QDateTime when = time.isValid() ? time : QDateTime::currentDateTime();
  if (!created_) {
    waiting_.append({name, text, {}, false, own, when});
    return;
  }
  if (text.isEmpty() || text == QStringLiteral("\r\n")) return;
  appendHeader(name, own, when);
  if (history_->appendWithFaces(text + QStringLiteral("\r\n"), Qt::black)) faceShown_ = true;
  history_->verticalScrollBar()->setValue(history_->verticalScrollBar()->maximum());
  emit logAppend(header(name, when) + text + QStringLiteral("\r\n") + QStringLiteral("\r\n"));
}

void ChatWindow::showRichMessage(const QString& name, const Segments& parts, bool own, const QDateTime& time) {
  const QDateTime when = time.isValid() ? time : QDateTime::currentDateTime();
  if (!created_) {
    waiting_.append({name, {}, parts, true, own, when});
    return;
  }
  if (!faceShown_) {
    history_->appendImage(AssetPaths::pictureMarkFile());
    faceShown_ = true;
  }
  appendHeader(name, own, when);
  QString log = header(name, when);
  for (const RichMessageBox::Segment& part : parts) {
    if (part.kind == QStringLiteral("P")) {
      history_->appendImage(part.value);
      log += QLatin1Char('{') + part.value + QLatin1Char('}');
    } else {
      history_->appendWithFaces(part.value, Qt::black);
      log += part.value;
    }
  }
  history_->appendColored(QStringLiteral("\r\n"), Qt::black);
  history_->verticalScrollBar()->setValue(history_->verticalScrollBar()->maximum());
  emit logAppend(log + QStringLiteral("\r\n"));
}

void ChatWindow::send() {
  if (input_->pictures().isEmpty()) {
    sendPlain();
    return;
  }
  const Segments segments = input_->split();
  const bool hasPicture = std::any_of(segments.cbegin(), segments.cend(),
                                      [](const RichMessageBox::Segment& s) { return s.kind == QStringLiteral("P"); });
  if (!hasPicture) {
    sendPlain();
    input_->resetPictures();
    return;
  }
  if (pictureGate_ && !pictureGate_()) return;
  showRichMessage(ownName_, segments, true);
  emit sendRichRequested(segments);
  input_->clear();
  input_->resetPictures();
  input_->resetFormat();
  input_->setFocus();
}

void ChatWindow::sendPlain() {
  const QString text = trimmedForSending(input_->messageText());
  if (!text.isEmpty()) {
    showMessage(ownName_, text, true);
    emit sendPlainRequested(text);
  }
  input_->selectAll();
  input_->clear();
  input_->resetPictures();
  input_->resetFormat();
  input_->setFocus();
}

void ChatWindow::addFace(const QString& code) {
  QTextCursor cursor = input_->textCursor();
  cursor.movePosition(QTextCursor::End);
  input_->setTextCursor(cursor);
  input_->insertPlainText(QStringLiteral("\\") + code);
  input_->insertFaceImage(AssetPaths::faceFileForCode(code.left(3)));
  input_->ensureCursorVisible();
  input_->setFocus();
}

void ChatWindow::sendAndHide() {
  send();
  hide();
}

void ChatWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  sendAndHide();
}

void ChatWindow::reject() { sendAndHide(); }

void ChatWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    QTimer::singleShot(0, this, [this] {
      sendAndHide();
      setWindowState(windowState() & ~Qt::WindowMinimized);
    });
  }
}
