#pragma once
// What the screenshot tools share: saving a window's picture, typing text,
// waiting for a condition, and the demo accounts they log in with.

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>
#include <cstdio>
#include <functional>

namespace screentools {

// Saves a picture of w as dir/name after letting repaints and layouts settle.
inline bool save(QWidget* w, const QString& dir, const QString& name, int settleMs = 300) {
    QTest::qWait(settleMs);
    const QString path = QDir(dir).filePath(name);
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// Types a text key by key, Chinese characters included (QTest's key clicks
// only know ASCII).
inline void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Waits up to 15 s for condition; says what it waited for when it gives up.
inline bool wait(const std::function<bool()>& condition, const char* what) {
    if (QTest::qWaitFor(condition, 15000)) return true;
    std::fprintf(stderr, "%s: timed out waiting for %s\n",
                 qPrintable(QCoreApplication::applicationName()), what);
    return false;
}

// 小明 (20001, level 3), 小红 (20002) and 小刚 (20003, in the group 同学),
// all with the password "demo"; 小明 and 小红 are each other's friends.
template <class Server>
void addDemoAccounts(Server& server) {
    server.createAccount("20001", "demo", "小明");
    server.createAccount("20002", "demo", "小红");
    server.createAccount("20003", "demo", "小刚");
    server.addFriend("20001", "20002", "");
    server.addFriend("20002", "20001", "");
    server.addFriend("20001", "20003", "同学");
    server.setPoints("20001", 3);
}

}  // namespace screentools
