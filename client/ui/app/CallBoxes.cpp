/*
 * Shows call questions and notices as non-blocking message boxes. Only one question is open at a
 * time: ask withdraws the previous one, starts the ring unless quiet_ reports do-not-disturb, and
 * tracks the box in a QPointer that clears itself when the box is deleted on close. The finished
 * handler stops the ring and gives the answer. withdraw disconnects that handler before closing
 * the box, so a withdrawn question is never answered. Notices are not tracked.
 */
#include "CallBoxes.h"

#include <QMessageBox>

CallBoxes::CallBoxes(std::function<bool()> quiet, std::unique_ptr<RingSound> ring, QObject* parent)
    : QObject(parent), quiet_(std::move(quiet)), ring_(std::move(ring)) {}

CallBoxes::~CallBoxes() {
    withdraw();
}

// The new ring starts only when a question is open and do-not-disturb is off.
void CallBoxes::setRing(std::unique_ptr<RingSound> ring) {
    ring_->stop();
    ring_ = std::move(ring);
    if (question_ && (!quiet_ || !quiet_())) ring_->start();
}

void CallBoxes::silence() {
    ring_->stop();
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
        // The answer is yes only when Yes was clicked; Escape or the close button both give No.
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        if (question_ == box) question_ = nullptr;
        answer(yes);
    });
    question_ = box;
    if (!quiet_ || !quiet_()) ring_->start();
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

// Notices are neither tracked nor withdrawn, and the button the user picks is never read.
void CallBoxes::notify(const QString& text, bool okCancel) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("提示"), text,
                                okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box->setObjectName(QStringLiteral("callNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
