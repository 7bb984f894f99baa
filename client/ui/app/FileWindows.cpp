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
    QString chooseFileToSend(const QString& peer, const QString& title) override {
        return target()->chooseFileToSend(peer, title);
    }
    bool confirmSend(const QString& peer, const QString& question) override {
        return target()->confirmSend(peer, question);
    }
    QString chooseSavePath(const QString& sender, const QString& title,
                           const QString& proposed) override {
        // The sender's chat window is there first: its panel shows the receive.
        w_->chatOf(sender, true);
        return target()->chooseSavePath(sender, title, proposed);
    }

private:
    clientcore::FileQuestions* target() {
        return w_->answers_ ? w_->answers_ : static_cast<clientcore::FileQuestions*>(w_);
    }
    FileWindows* w_;
};

FileWindows::FileWindows(clientcore::ClientSession* session, QObject* parent)
    : QObject(parent), session_(session), questions_(std::make_unique<Questions>(this)) {
    files_ = std::make_unique<clientcore::SessionFiles>(*session, *questions_);
    clientcore::FileTransfers* t = &files_->transfers();
    connect(t, &clientcore::FileTransfers::progress, this,
            [this](FileSide side, const QString& peer, qint64 value, qint64 maximum) {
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

FileWindows::~FileWindows() = default;

FileProgressPanel* FileWindows::panel(const QString& account) const {
    return panels_.value(account);
}

void FileWindows::attach(quint64 chatId, ChatWindow* window) {
    const auto info = session_->friends()->findChat(chatId);
    if (!info || info->isGroup || info->account.isEmpty()) return;
    const QString account = info->account;
    auto* panel = new FileProgressPanel(window->sideArea());
    auto* layout = new QVBoxLayout(window->sideArea());
    layout->setContentsMargins(0, 0, 1, 2);
    layout->addWidget(panel);
    panels_.insert(account, panel);
    windows_.insert(account, window);
    clientcore::FileTransfers* t = &files_->transfers();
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

QString FileWindows::chooseFileToSend(const QString& peer, const QString& title) {
    return QFileDialog::getOpenFileName(chatOf(peer, false), title);
}

bool FileWindows::confirmSend(const QString& peer, const QString& question) {
    return QMessageBox::question(chatOf(peer, false), QStringLiteral("提示"), question,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QString FileWindows::chooseSavePath(const QString& sender, const QString& title,
                                    const QString& proposedPath) {
    QFileDialog dialog(chatOf(sender, false), title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(proposedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}
