#pragma once
// Messages a plug-in posts to the browser window that shows its page.

#include <QEvent>
#include <QString>

namespace hostbind {

// The page's answer: the window keeps the text and closes.
constexpr int kAnswerMessage = 3825;

class AnswerEvent : public QEvent {
public:
    static QEvent::Type type() { return static_cast<QEvent::Type>(QEvent::User + kAnswerMessage); }
    explicit AnswerEvent(QByteArray text) : QEvent(type()), text_(std::move(text)) {}
    const QByteArray& text() const { return text_; }  // GBK, as the function received it

private:
    QByteArray text_;
};

}  // namespace hostbind
