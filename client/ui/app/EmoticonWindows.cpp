/*
 * Shows the chat windows' side of animated emoticons. A chat window's magic button asks the
 * chooser for a catalogue choice and sends it through the session's Emoticons. Refusals appear as
 * unparented error boxes, and the question before playing is parented to that chat's window when
 * it is known.
 */
#include "EmoticonWindows.h"

#include <clientcore/common/Diagnostics.h>
#include <clientcore/session/ClientSession.h>

#include <QMessageBox>
#include <QPushButton>

#include "ChatWindow.h"
#include "WebParts.h"

EmoticonWindows::EmoticonWindows(clientcore::ClientSession* session, QObject* parent)
    : QObject(parent), session_(session), emoticons_(&session->emoticons()) {
    // If WebParts cannot be obtained, a warning is logged and an empty string is returned; send
    // still receives that empty choice.
    chooser_ = [](const QString& url) {
        QString error;
        WebParts* parts = WebParts::get(&error);
        if (!parts) qCWarning(clientcore::lcUi) << "no emoticon catalogue:" << error;
        return parts ? parts->chooseFromCatalogue(url) : QString();
    };
    connect(emoticons_, &clientcore::Emoticons::refused, this, [this](const QString& text) {
        auto* box =
            new QMessageBox(QMessageBox::Critical, QStringLiteral("提示"), text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });
    connect(emoticons_, &clientcore::Emoticons::askToPlay, this, &EmoticonWindows::ask);
}

void EmoticonWindows::attach(quint64 chatId, ChatWindow* window) {
    // insert replaces any window already stored for this chat id.
    windows_.insert(chatId, window);
    connect(window->button(QStringLiteral("magic")), &QPushButton::clicked, this,
            [this, chatId] { emoticons_->send(chatId, chooser_(emoticons_->catalogueUrl())); });
}

void EmoticonWindows::ask(quint64 chatId, const QString& question, const QStringList& paths) {
    // Not modal: the session goes on while the user decides.
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("提示"), question,
                                QMessageBox::Yes | QMessageBox::No, windows_.value(chatId));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("emoticonQuestion"));
    // paths is captured by value so the list survives until the user answers; only Yes plays it.
    connect(box, &QMessageBox::finished, this, [this, paths](int result) {
        if (result == QMessageBox::Yes) emoticons_->play(paths);
    });
    box->show();
}
