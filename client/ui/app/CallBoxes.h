#pragma once
// The questions and notices of calls as message boxes that do not block: the
// rest of the program keeps running while they are open. An incoming-call
// question rings until it is answered or withdrawn, unless do-not-disturb is on.
// The ring sound is loaded at the first question: loading it starts the
// process's sound system, which nothing before the first call needs.

#include <clientcore/CallControl.h>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>

class QSoundEffect;

class CallBoxes : public QObject, public clientcore::CallPrompts {
    Q_OBJECT
public:
    // quiet: whether do-not-disturb is on now; ringFile: the ring sound.
    CallBoxes(std::function<bool()> quiet, const QString& ringFile, QObject* parent = nullptr);
    ~CallBoxes() override;

    void ask(const QString& text, std::function<void(bool yes)> answer) override;
    void withdraw() override;
    void notify(const QString& text, bool okCancel) override;

    QMessageBox* question() const { return question_; }
    bool ringing() const;

private:
    QSoundEffect* ring();

    std::function<bool()> quiet_;
    QString ringFile_;
    QPointer<QMessageBox> question_;
    QSoundEffect* ring_ = nullptr;
};
