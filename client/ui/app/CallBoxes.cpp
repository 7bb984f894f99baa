#include "CallBoxes.h"

#include <QMessageBox>
#include <QSoundEffect>
#include <QUrl>

CallBoxes::CallBoxes(std::function<bool()> quiet, const QString& ringFile, QObject* parent)
    : QObject(parent), quiet_(std::move(quiet)), ringFile_(ringFile) {}

CallBoxes::~CallBoxes() {
    withdraw();
}

bool CallBoxes::ringing() const {
    return ring_ && ring_->isPlaying();
}

QSoundEffect* CallBoxes::ring() {
    if (!ring_) {
        ring_ = new QSoundEffect(this);
        ring_->setSource(QUrl::fromLocalFile(ringFile_));
        ring_->setLoopCount(QSoundEffect::Infinite);
    }
    return ring_;
}

void CallBoxes::ask(const QString& text, std::function<void(bool yes)> answer) {
    withdraw();
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("提示"), text,
                                QMessageBox::Yes | QMessageBox::No);
    box->setObjectName(QStringLiteral("callQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Closing the box without a button is a No.
    connect(box, &QMessageBox::finished, this, [this, box, answer = std::move(answer)](int) {
        if (ring_) ring_->stop();
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        if (question_ == box) question_ = nullptr;
        answer(yes);
    });
    question_ = box;
    if (!quiet_ || !quiet_()) ring()->play();
    box->show();
}

void CallBoxes::withdraw() {
    if (ring_) ring_->stop();
    if (!question_) return;
    QMessageBox* box = question_;
    question_ = nullptr;
    // Closed without an answer: the finished handler must not answer.
    disconnect(box, &QMessageBox::finished, this, nullptr);
    box->close();
}

void CallBoxes::notify(const QString& text, bool okCancel) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("提示"), text,
                                okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box->setObjectName(QStringLiteral("callNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
