/*
 * Builds a chat dialog from two RichMessageBox widgets (history and input) and a set of named push
 * buttons. The buttons are looked up again by object name and placed by hand in resizeEvent. Lines
 * appended before the first showChat are held in waiting_ and earlier_. showWaiting flushes them
 * 200 ms after that first showing, earlier lines first. Sending goes through the sender_ callback
 * and clears the input unless it reports Refused. Close, Esc and minimise all go through
 * sendAndHide, so the dialog hides and is never closed. Local files dropped on the dialog or on
 * either text box are handed to ChatPictures once the drop event has returned.
 */
#include "ChatWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include "AssetPaths.h"
#include "ChatPictures.h"
#include "ComingSoon.h"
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
// Each entry becomes a QPushButton whose objectName is the first field, and button() finds it by
// that name. Renaming an entry makes every lookup of the old name return null. An entry with
// enabled false goes through markComingSoon.
const ButtonDef kButtons[] = {
    {"send", "发送", true},         {"sendClose", "发送关闭", true},
    {"sendFile", "发送文件", true}, {"face", "表情", true},
    {"shot", "截屏", true},         {"picture", "发图", true},
    {"magic", "魔法", true},        {"voice", "语 音 聊 天", true},
    {"video", "视频聊天", true},    {"showVideo", "显示视频", true},
    {"log", "聊天记录", true},
};

}  // namespace

ChatWindow::ChatWindow(const QString& contactName, bool isGroup, QWidget* parent)
    : QDialog(parent, Qt::Window), contactName_(contactName), isGroup_(isGroup) {
    setWindowIcon(QIcon(AssetPaths::iconFile(QStringLiteral("zevi.png"))));
    history_ = new RichMessageBox(this);
    history_->setDefaultColor(QColor(255, 0, 0));
    input_ = new RichMessageBox(this);
    input_->setRegistersPictures(true);
    input_->setSendsOnCtrlEnter(true);
    // Ctrl+Enter in the input box reaches send the same way as the "发送" button.
    connect(input_, &RichMessageBox::sendRequested, this, &ChatWindow::send);
    for (const ButtonDef& def : kButtons) {
        addButton(QString::fromLatin1(def.name), QString::fromUtf8(def.text), def.enabled);
    }
    // Tooltips of the picture and emoticon buttons.
    button(QStringLiteral("face"))->setToolTip(QStringLiteral("表情"));
    button(QStringLiteral("shot"))->setToolTip(QStringLiteral("截取屏幕"));
    button(QStringLiteral("picture"))->setToolTip(QStringLiteral("发送图片"));
    button(QStringLiteral("magic"))->setToolTip(QStringLiteral("发送魔法表情"));
    hint_ = new QLabel(QStringLiteral("快捷键(CTRL+ENTER发送)"), this);
    side_ = new QWidget(this);
    side_->setObjectName(QStringLiteral("sideArea"));
    button(QStringLiteral("sendFile"))->setVisible(!isGroup);
    // "发送" is neither default nor auto-default, so plain Enter in the dialog does not send.
    // Sending takes a click or Ctrl+Enter.
    button(QStringLiteral("send"))->setDefault(false);
    button(QStringLiteral("send"))->setAutoDefault(false);
    connect(button(QStringLiteral("send")), &QPushButton::clicked, this, &ChatWindow::send);
    connect(button(QStringLiteral("sendClose")), &QPushButton::clicked, this,
            &ChatWindow::sendAndHide);
    connect(button(QStringLiteral("log")), &QPushButton::clicked, this,
            &ChatWindow::openLogRequested);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &ChatWindow::historyRequested);
    connect(button(QStringLiteral("sendFile")), &QPushButton::clicked, this,
            &ChatWindow::sendFileRequested);
    setAcceptDrops(true);
    // Drag events of a scroll-area text box arrive at its viewport, so both the box and its
    // viewport are filtered. This lets eventFilter take file drops before the box inserts them as
    // text.
    for (RichMessageBox* box : {history_, input_}) {
        box->installEventFilter(this);
        box->viewport()->installEventFilter(this);
    }
    connect(button(QStringLiteral("voice")), &QPushButton::clicked, this,
            &ChatWindow::voiceCallClicked);
    connect(button(QStringLiteral("video")), &QPushButton::clicked, this,
            &ChatWindow::videoCallClicked);
    connect(button(QStringLiteral("showVideo")), &QPushButton::clicked, this,
            &ChatWindow::showVideoClicked);
    // Calls are with one contact; a group's window keeps the buttons unused.
    for (const char* name : {"voice", "video", "showVideo"})
        button(QString::fromLatin1(name))->setEnabled(!isGroup);
    // The picker is created on the first click and reused after that. It is parented to the
    // window, and its faceChosen signal goes to addFace.
    connect(button(QStringLiteral("face")), &QPushButton::clicked, this, [this] {
        if (!picker_) {
            picker_ = new FacePicker(this);
            connect(picker_, &FacePicker::faceChosen, this, &ChatWindow::addFace);
        }
        picker_->showAt(facePickerPosition());
    });
    // ChatPictures works on the shot and picture buttons and the input box. It calls back into
    // showChat to bring the window back after a screen shot that hid it.
    pictures_ =
        new ChatPictures({this, button(QStringLiteral("shot")), button(QStringLiteral("picture")),
                          input(), [this] { showChat(); }});
    // "发送文件" of a dropped picture goes the way of any dropped file.
    connect(pictures_, &ChatPictures::sendFileRequested, this, [this](const QString& path) {
        // A group window ignores the request, matching its hidden "发送文件" button.
        if (!isGroup_) emit fileDropped(path);
    });
    setMinimumSize(460, 360);
    resize(560, 440);
}

// Buttons are not in a layout; resizeEvent gives each its geometry. Auto-default is off so that
// focusing a button never makes Enter click it.
QPushButton* ChatWindow::addButton(const QString& objectName, const QString& text, bool enabled) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(objectName);
    if (!enabled) markComingSoon(b);
    b->setAutoDefault(false);
    b->setStyleSheet(QStringLiteral("padding: 1px 2px;"));
    return b;
}

void ChatWindow::setCallTexts(const QString& voiceText, const QString& videoText) {
    button(QStringLiteral("voice"))->setText(voiceText);
    button(QStringLiteral("video"))->setText(videoText);
}

// findChild returns nullptr for an unknown name, and the callers in this file dereference the
// result directly.
QPushButton* ChatWindow::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

void ChatWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The history takes the top 4/7 of the height, and every control below it is offset from e.
    // Example: h=440 gives e=251, the tool buttons at y=268, and the input box at y=296 with
    // height 440-251-80=109. In a group window the four tool buttons sit 60 px further left.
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
    // The hint fills the gap between "发送" and "发送关闭". std::max keeps its width from going negative
    // on a narrow window.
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
    // The result is 220.5 px left of the button's middle and 311 px above its top.
    // FacePicker::showAt then clamps it onto the screen.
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
    // std::exchange empties each queue before appending. appendEarlier and appendLine then see
    // created_ true and write to the history instead of queuing again.
    const QList<Line> earlier = std::exchange(earlier_, {});
    if (!earlier.isEmpty()) appendEarlier(earlier);
    const QList<Waiting> waiting = std::exchange(waiting_, {});
    for (const Waiting& w : waiting) appendLine(w.header, w.own, w.parts);
}

void ChatWindow::appendEarlier(const QList<Line>& lines) {
    // Before the first showing, lines accumulate. Afterwards they are written in grey under one
    // separator line, and the view scrolls to the bottom.
    if (!created_) {
        earlier_ += lines;
        return;
    }
    const QColor grey(0x99, 0x99, 0x99);
    for (const Line& line : lines) appendColoredLine(line, grey, grey);
    history_->appendColored(QStringLiteral("—————— 以上是历史消息 ——————\r\n"), grey);
    history_->verticalScrollBar()->setValue(history_->verticalScrollBar()->maximum());
}

void ChatWindow::appendLine(const QString& header, bool own, const Segments& parts) {
    if (!created_) {
        waiting_.append({header, own, parts});
        return;
    }
    appendColoredLine({header, own, parts}, own ? kOwnColor : kOtherColor, Qt::black);
    history_->verticalScrollBar()->setValue(history_->verticalScrollBar()->maximum());
}

void ChatWindow::appendColoredLine(const Line& line, const QColor& headerColor,
                                   const QColor& textColor) {
    const Segments& parts = line.parts;
    const bool hasPicture =
        std::any_of(parts.cbegin(), parts.cend(), [](const RichMessageBox::Segment& s) {
            return s.kind == RichMessageBox::Segment::Kind::Picture;
        });
    // faceShown_ records that some image has already gone into the history. The picture mark is
    // added once, before the first line holding a Picture segment, and only if no image has been
    // shown yet. Any non-text segment whose appendImage returns true, a face included, also sets
    // faceShown_ and so suppresses the mark later.
    if (hasPicture && !faceShown_) {
        // The picture mark opens the first picture of the conversation.
        history_->appendImage(AssetPaths::pictureMarkFile());
        faceShown_ = true;
    }
    history_->appendColored(line.header, headerColor);
    for (const RichMessageBox::Segment& part : parts) {
        if (part.kind == RichMessageBox::Segment::Kind::Text) {
            history_->appendColored(part.value, textColor);
        } else if (history_->appendImage(part.value)) {
            faceShown_ = true;
        }
    }
    history_->appendColored(QStringLiteral("\r\n"), textColor);
}

void ChatWindow::send() {
    Segments segments;
    // With no registered pictures, the whole text becomes one Text segment, and it is skipped when
    // it is only whitespace. Otherwise split() yields the mixed segments.
    if (input_->pictures().isEmpty()) {
        const QString text = input_->messageText();
        if (!text.trimmed().isEmpty()) segments.append({RichMessageBox::Segment::Kind::Text, text});
    } else {
        segments = input_->split();
    }
    const SendOutcome outcome =
        sender_ && !segments.isEmpty() ? sender_(segments) : SendOutcome::Nothing;
    // A missing sender or empty segments give Nothing, and the box is still cleared. Only Refused
    // keeps what was typed.
    if (outcome == SendOutcome::Refused) return;
    input_->selectAll();
    input_->clear();
    input_->resetPictures();
    input_->resetFormat();
    input_->setFocus();
}

void ChatWindow::addFace(const QString& code) {
    QTextCursor cursor = input_->textCursor();
    // The caret is moved to the end, so a face is always appended and never inserted where the
    // user clicked.
    cursor.movePosition(QTextCursor::End);
    input_->setTextCursor(cursor);
    // The first three characters of the code pick the face file, and the text carries a backslash
    // before the full code. Example: "07" gives faceFileForCode("07") and the text "\07".
    input_->insertFaceImage(AssetPaths::faceFileForCode(code.left(3)), QStringLiteral("\\") + code);
    input_->ensureCursorVisible();
    input_->setFocus();
}

void ChatWindow::sendAndHide() {
    send();
    hide();
}

void ChatWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the dialog alive. It sends what is typed and hides instead.
    event->ignore();
    sendAndHide();
}

// Esc reaches reject, which would otherwise just hide the dialog. Here it sends first, like
// closing does.
void ChatWindow::reject() {
    sendAndHide();
}

void ChatWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    emit visibilityChanged(true);
}

void ChatWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    emit visibilityChanged(false);
}

void ChatWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // The zero timer lets the minimise state change finish first. Afterwards the window sends,
        // hides and clears the minimised flag, so the next showChat shows it at normal size.
        QTimer::singleShot(0, this, [this] {
            sendAndHide();
            setWindowState(windowState() & ~Qt::WindowMinimized);
        });
    }
}

bool ChatWindow::isPictureName(const QString& path) {
    // The match is on a substring, not a suffix. "Photo.JPG" lowercases to a match, and so does
    // "a.jpg.txt"; "b.png" does not match.
    const QString lower = path.toLower();
    for (const char* ext : {".jpg", ".bmp", ".gif", ".jpeg"}) {
        if (lower.contains(QLatin1String(ext))) return true;
    }
    return false;
}

bool ChatWindow::hasLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    const QList<QUrl> urls = data->urls();
    // True only for at least one URL with every URL local. A drag carrying any non-file URL, or no
    // URLs at all, is not taken.
    return !urls.isEmpty() &&
           std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

void ChatWindow::dropFiles(const QMimeData* data) {
    QStringList paths;
    for (const QUrl& url : data->urls()) paths << url.toLocalFile();
    // Pictures are asked about (and checked against the size rule) and other
    // files go to the file transfer, after the drop returns so the dragging
    // program is not held by the question.
    QTimer::singleShot(0, pictures_, [this, paths] { pictures_->handleFiles(paths); });
}

void ChatWindow::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here is refused by the dialog, so nothing can be dropped on it.
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void ChatWindow::dropEvent(QDropEvent* event) {
    if (!hasLocalFiles(event->mimeData())) return;
    event->acceptProposedAction();
    dropFiles(event->mimeData());
}

bool ChatWindow::eventFilter(QObject* watched, QEvent* event) {
    // Files dropped on the text boxes are the window's; text drags stay theirs.
    const auto type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        // The cast is valid for all three event types, since drag-enter and drag-move events
        // derive from QDropEvent.
        auto* drop = static_cast<QDropEvent*>(event);
        if (hasLocalFiles(drop->mimeData())) {
            drop->acceptProposedAction();
            if (type == QEvent::Drop) dropFiles(drop->mimeData());
            // Consuming the event keeps the text box from inserting the file URLs as text. Other
            // drags fall through to the base class and reach the box as usual.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
