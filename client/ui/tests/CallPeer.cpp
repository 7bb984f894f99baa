// zevi-call-peer: one client process for the real call tests and benchmarks.
// It runs the client's session and call control with the real media library
// (one per process) and no other windows, and is driven line by line:
//
//   stdin:  voice ACCOUNT | video ACCOUNT   press the chat window's button
//           hangup ACCOUNT                  press the button of the running call
//           answer yes|no                   answer the open question
//           quit                            leave (ending any call first)
//           grab FILE                       picture of the visible windows
//   stdout: online | asked TEXT | notice TEXT | phase NAME | frame | video shown|hidden | bye
//
// Usage: zevi-call-peer [--windows] [--set key=value]... ACCOUNT  (the
// password is the command-line login password setting). With --windows the
// program's own windows are shown (chat windows, question boxes) instead of
// printed questions.
#include <clientcore/calls/CallControl.h>
#include <clientcore/session/ClientSession.h>
#include <clientcore/session/StartOptions.h>
#include <unistd.h>

#include <QApplication>
#include <QAudioDevice>
#include <QImage>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "AssetPaths.h"
#include "BridgeMedia.h"
#include "CallBoxes.h"
#include "ClientWindows.h"
#include "MainWindow.h"

namespace {

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* phaseName(clientcore::CallControl::Phase p) {
    using P = clientcore::CallControl::Phase;
    switch (p) {
        case P::Idle:
            return "idle";
        case P::Offered:
            return "offered";
        case P::Asked:
            return "asked";
        case P::Talking:
            return "talking";
    }
    return "?";
}

// Questions wait for an "answer" line; notices are printed.
struct ScriptedPrompts : clientcore::CallPrompts {
    std::function<void(bool)> open;
    void ask(const QString& text, std::function<void(bool)> answer) override {
        open = std::move(answer);
        say(QStringLiteral("asked ") + text);
    }
    void withdraw() override {
        open = nullptr;
        say(QStringLiteral("withdrawn"));
    }
    void notify(const QString& text, bool) override { say(QStringLiteral("notice ") + text); }
};

// True once the video window's remote pane shows something other than black.
bool remotePictureShown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != QLatin1String("videoWindow") || !w->isVisible()) continue;
        auto* pane = w->findChild<QWidget*>(QStringLiteral("remotePane"));
        if (pane == nullptr || pane->width() == 0) return false;
        const QImage image = pane->grab().toImage();
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                if (qGray(image.pixel(x, y)) > 16) return true;
            }
        }
    }
    return false;
}

bool videoWindowShown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("videoWindow") && w->isVisible()) return true;
    }
    return false;
}

// The visible top-level windows side by side, the main window left out.
bool grabWindows(const QString& file) {
    QList<QImage> shots;
    int width = 0, height = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<MainWindow*>(w) != nullptr) continue;
        shots << w->grab().toImage();
        width += shots.last().width() + 8;
        height = std::max(height, shots.last().height());
    }
    if (shots.isEmpty()) return false;
    QImage canvas(width + 8, height + 16, QImage::Format_RGB32);
    canvas.fill(QColor(70, 90, 120));
    QPainter p(&canvas);
    int x = 8;
    for (const QImage& shot : shots) {
        p.drawImage(x, 8, shot);
        x += shot.width() + 8;
    }
    p.end();
    return canvas.save(file);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool withWindows = args.removeAll(QStringLiteral("--windows")) > 0;
    clientcore::StartOptions options;
    QString error;
    if (!clientcore::StartOptions::parse(args, &options, &error) || options.account.isEmpty()) {
        std::fprintf(stderr,
                     "zevi-call-peer: %s\nusage: zevi-call-peer [--set key=value]... ACCOUNT\n",
                     qPrintable(error));
        return 2;
    }
    const clientcore::ClientSettings settings = options.settings();
    // What the sound system offers, for reading a failed test.
    QStringList devices;
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        devices << QStringLiteral("in:") + QString::fromUtf8(d.id());
    for (const QAudioDevice& d : QMediaDevices::audioOutputs())
        devices << QStringLiteral("out:") + QString::fromUtf8(d.id());
    say(QStringLiteral("devices ") + devices.join(QLatin1Char(' ')));
    AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath());
    clientcore::ClientSession session(settings);
    BridgeMedia media(settings);
    ScriptedPrompts prompts;
    std::unique_ptr<ClientWindows> windows;
    if (withWindows) {
        windows = std::make_unique<ClientWindows>(&session, &media);
    } else {
        session.calls().attach(&media, &prompts);
    }
    clientcore::CallControl& calls = session.calls();

    QObject::connect(&session, &clientcore::ClientSession::loginCompleted, &app,
                     [] { say(QStringLiteral("online")); });
    QObject::connect(&session, &clientcore::ClientSession::quitRequested, &app, [](int code) {
        say(QStringLiteral("bye"));
        QCoreApplication::exit(code);
    });

    auto chatOf = [&session](const QString& account) -> quint64 {
        const auto info = session.friends()->findAccount(account);
        return info ? info->id : 0;
    };
    // State lines: the call phase on every change, and the first remote picture.
    auto lastPhase = std::make_shared<QString>();
    auto framed = std::make_shared<bool>(false);
    auto videoShown = std::make_shared<bool>(false);
    QTimer watch;
    auto check = [&] {
        const QString now = QString::fromLatin1(phaseName(calls.phase()));
        if (now != *lastPhase) {
            *lastPhase = now;
            say(QStringLiteral("phase ") + now);
        }
        if (videoWindowShown() != *videoShown) {
            *videoShown = !*videoShown;
            say(*videoShown ? QStringLiteral("video shown") : QStringLiteral("video hidden"));
        }
        if (!*framed && calls.phase() == clientcore::CallControl::Phase::Talking &&
            remotePictureShown()) {
            *framed = true;
            say(QStringLiteral("frame"));
        }
        if (calls.phase() != clientcore::CallControl::Phase::Talking) *framed = false;
        if (windows && windows->callBoxes()->question() && !prompts.open) {
            // The question box is open: answered through its buttons.
            QPointer<QMessageBox> box = windows->callBoxes()->question();
            prompts.open = [box](bool yes) {
                if (box) box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            };
            say(QStringLiteral("asked ") + box->text());
        }
        if (windows && !windows->callBoxes()->question()) prompts.open = nullptr;
        // A running voice call has no pictures to look for: its end shows in
        // the buttons, so the watch slows down and leaves the call's own cost
        // to be measured.
        const bool voiceOnly =
            calls.phase() == clientcore::CallControl::Phase::Talking && !*videoShown &&
            calls.voiceText(chatOf(calls.peer())) == clientcore::CallControl::kVoiceTalking;
        watch.setInterval(voiceOnly ? 500 : 20);
    };
    QObject::connect(&watch, &QTimer::timeout, &app, check);
    QObject::connect(&calls, &clientcore::CallControl::buttonsChanged, &app,
                     [&] { QTimer::singleShot(0, &app, check); });
    watch.start(20);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            session.exit();
            return;
        }
        static QString pending;
        pending += QString::fromUtf8(buffer, static_cast<int>(n));
        qsizetype end;
        while ((end = pending.indexOf(QLatin1Char('\n'))) >= 0) {
            const QStringList words =
                pending.left(end).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            pending.remove(0, end + 1);
            if (words.isEmpty()) continue;
            const QString command = words[0];
            const QString arg = words.value(1);
            if (command == QLatin1String("voice")) {
                calls.pressVoice(chatOf(arg));
            } else if (command == QLatin1String("video")) {
                calls.pressVideo(chatOf(arg));
            } else if (command == QLatin1String("hangup")) {
                const quint64 chat = chatOf(arg);
                if (calls.voiceText(chat) != clientcore::CallControl::kVoiceIdle) {
                    calls.pressVoice(chat);
                } else {
                    calls.pressVideo(chat);
                }
            } else if (command == QLatin1String("answer") && prompts.open) {
                std::exchange(prompts.open, nullptr)(arg == QLatin1String("yes"));
            } else if (command == QLatin1String("grab")) {
                say(grabWindows(arg) ? QStringLiteral("grabbed ") + arg
                                     : QStringLiteral("error nothing to grab"));
            } else if (command == QLatin1String("quit")) {
                session.exit();
            } else {
                say(QStringLiteral("error unknown command ") + command);
            }
        }
    });

    QTimer::singleShot(0, &session,
                       [&session, account = options.account] { session.start(account); });
    return app.exec();
}
