#pragma once
// The questions and notices of calls as message boxes that do not block: the
// rest of the program keeps running while they are open. An incoming-call
// question rings until it is answered or withdrawn, unless do-not-disturb is on.

#include <clientcore/calls/CallControl.h>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "RingSound.h"

class CallBoxes : public QObject, public clientcore::CallPrompts {
    Q_OBJECT
public:
    // quiet: whether do-not-disturb is on now; ring: what rings while a
    // question is open.
    CallBoxes(std::function<bool()> quiet, std::unique_ptr<RingSound> ring,
              QObject* parent = nullptr);
    ~CallBoxes() override;

    void ask(const QString& text, std::function<void(bool yes)> answer) override;
    void withdraw() override;
    void notify(const QString& text, bool okCancel) override;

    QMessageBox* question() const { return question_; }
    bool ringing() const { return ring_->playing(); }
    // Another ring from now on (tests watch theirs).
    void setRing(std::unique_ptr<RingSound> ring);
    // Do-not-disturb went on: the open question stays, its ring stops.
    void silence();

private:
    std::function<bool()> quiet_;
    QPointer<QMessageBox> question_;
    std::unique_ptr<RingSound> ring_;
};
