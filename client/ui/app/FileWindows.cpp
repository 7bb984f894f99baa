/*
 * Answers the session's file-transfer questions with non-blocking dialogs and shows each
 * transfer's progress in a panel in the peer's chat window. The inner Questions object is
 * registered with the session's transfers and forwards each question either to answers_, when set,
 * or to this object. attach builds a panel for one-to-one chats only and keys it by account, and
 * the transfer signals find their panel by peer account. The destructor unregisters the questions
 * before questions_ is destroyed, so the transfers are not left pointing at a deleted object.
 */
#include "FileWindows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ChatWindow.h"
#include "FileProgressPanel.h"

using clientcore::FileSide;

class FileWindows::Questions : public clientcore::FileQuestions {
public:
    explicit Questions(FileWindows* w) : w_(w) {}
    void chooseFileToSend(const QString& peer, const QString& title, PathAnswer answer) override {
        target()->chooseFileToSend(peer, title, std::move(answer));
    }
    void confirmSend(const QString& peer, const QString& question,
                     std::function<void(bool)> answer) override {
        target()->confirmSend(peer, question, std::move(answer));
    }
    void chooseSavePath(const QString& sender, const QString& title, const QString& proposed,
                        PathAnswer answer) override {
        // The sender's chat window is there first: its panel shows the receive.
        w_->chatOf(sender, true);
        target()->chooseSavePath(sender, title, proposed, std::move(answer));
    }

private:
    // The cast gives both branches of the conditional a common type; it relies on FileWindows
    // deriving from FileQuestions.
    clientcore::FileQuestions* target() {
        // answers_ is read on every call, so setting it later also redirects questions already in
        // flight.
        return w_->answers_ ? w_->answers_ : static_cast<clientcore::FileQuestions*>(w_);
    }
    FileWindows* w_;
};

FileWindows::FileWindows(clientcore::ClientSession* session, QObject* parent)
    : QObject(parent), session_(session), questions_(std::make_unique<Questions>(this)) {
    clientcore::FileTransfers* t = &session->files();
    t->setQuestions(questions_.get());
    connect(t, &clientcore::FileTransfers::progress, this,
            [this](FileSide side, const QString& peer, qint64 value, qint64 maximum) {
                // Signals for a peer with no panel (no attached one-to-one window) are dropped.
                FileProgressPanel* p = panels_.value(peer);
                if (!p) return;
                if (side == FileSide::Send) {
                    p->setSendProgress(value, maximum);
                } else {
                    p->setReceiveProgress(value, maximum);
                }
            });
    connect(t, &clientcore::FileTransfers::status, this,
            [this](FileSide side, const QString& peer, const QString& text) {
                FileProgressPanel* p = panels_.value(peer);
                if (!p) return;
                if (side == FileSide::Send) {
                    p->setSendStatus(text);
                } else {
                    p->setReceiveStatus(text);
                }
            });
    connect(t, &clientcore::FileTransfers::received, this,
            [this](const QString& peer, const QString& path) {
                if (FileProgressPanel* p = panels_.value(peer)) p->showReceivedFile(path);
            });
    connect(t, &clientcore::FileTransfers::notice, this, &FileWindows::notice);
    connect(t, &clientcore::FileTransfers::beep, this, [] { QApplication::beep(); });
}

FileWindows::~FileWindows() {
    // Runs before members are destroyed, so the transfers stop calling questions_ before it is
    // freed.
    session_->files().setQuestions(nullptr);
}

FileProgressPanel* FileWindows::panel(const QString& account) const {
    return panels_.value(account);
}

void FileWindows::attach(quint64 chatId, ChatWindow* window) {
    const auto info = session_->friends()->findChat(chatId);
    // Group chats and chats without an account get no panel, so their transfer signals are
    // ignored.
    if (!info || info->isGroup || info->account.isEmpty()) return;
    const QString account = info->account;
    auto* panel = new FileProgressPanel(window->sideArea());
    auto* layout = new QVBoxLayout(window->sideArea());
    layout->setContentsMargins(0, 0, 1, 2);
    layout->addWidget(panel);
    // Both maps are keyed by account, so attaching a second window for the same account replaces
    // the first in each.
    panels_.insert(account, panel);
    windows_.insert(account, window);
    clientcore::FileTransfers* t = &session_->files();
    // t is the connection context, so these lambdas stop being called once the transfers object is
    // gone.
    connect(window, &ChatWindow::sendFileRequested, t,
            [t, account] { t->sendFileClicked(account); });
    connect(window, &ChatWindow::fileDropped, t,
            [t, account](const QString& path) { t->fileDropped(account, path); });
    connect(panel, &FileProgressPanel::stopRequested, t, [t, account] { t->stopSend(account); });
    connect(panel, &FileProgressPanel::openRequested, this,
            [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
}

ChatWindow* FileWindows::chatOf(const QString& account, bool show) {
    if (show) {
        // Asking the session to open the chat lets the window come into being; the lookup below
        // then returns whatever is registered, or null.
        if (const auto info = session_->friends()->findAccount(account))
            session_->openChat(info->id);
    }
    return windows_.value(account);
}

void FileWindows::notice(const QString& text, bool warning) {
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("提示"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

namespace {

// A file dialog shown without blocking; `answer` gets the chosen path, or
// empty when it was cancelled.
void openFileDialog(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode,
                    const QString& proposedPath, clientcore::FileQuestions::PathAnswer answer) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    if (!proposedPath.isEmpty()) dialog->selectFile(proposedPath);
    QObject::connect(
        dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
            const QStringList chosen = dialog->selectedFiles();
            answer(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.constFirst()
                                                                    : QString());
        });
    dialog->open();
}

}  // namespace

void FileWindows::chooseFileToSend(const QString& peer, const QString& title, PathAnswer answer) {
    // With no window for the peer the dialog has a null parent.
    openFileDialog(chatOf(peer, false), title, QFileDialog::AcceptOpen, {}, std::move(answer));
}

void FileWindows::confirmSend(const QString& peer, const QString& question,
                              std::function<void(bool)> answer) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("提示"), question,
                                QMessageBox::Ok | QMessageBox::Cancel, chatOf(peer, false));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box any way other than Ok, Escape included, answers false.
    connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        answer(box->clickedButton() == box->button(QMessageBox::Ok));
    });
    box->open();
}

void FileWindows::chooseSavePath(const QString& sender, const QString& title,
                                 const QString& proposedPath, PathAnswer answer) {
    openFileDialog(chatOf(sender, false), title, QFileDialog::AcceptSave, proposedPath,
                   std::move(answer));
}
