// Shows a chat-like window, starts Flickmote with a movie over it and saves
// what the screen shows a delay after the player reports its first frame:
// for the screenshots of the player.
// usage: flickmote_screenshot FLICKMOTE MOVIE OUT.png [DELAY_MS]
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char** argv) {
    // The application object is built before the argument check because widgets need it.
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: flickmote_screenshot FLICKMOTE MOVIE OUT.png [DELAY_MS]\n");
        return 1;
    }
    QWidget chat;
    chat.setWindowTitle(QStringLiteral("Chat with Mia"));
    auto* layout = new QVBoxLayout(&chat);
    auto* history = new QTextEdit;
    history->setHtml(QStringLiteral(
        "<p><b style='color:#1060c0'>Mia (10:02)</b><br>Did you see the new emoticons?</p>"
        "<p><b style='color:#c03010'>Me (10:03)</b><br>Not yet, show me one!</p>"
        "<p><b style='color:#1060c0'>Mia (10:03)</b><br>Here it comes, it plays right over the "
        "chat:</p>"
        "<p><b style='color:#c03010'>Me (10:04)</b><br>The corners are see-through, nice.</p>"));
    layout->addWidget(new QLabel(QStringLiteral("Mia is online")));
    layout->addWidget(history);
    auto* input = new QTextEdit;
    input->setPlainText(QStringLiteral("Great, send another one..."));
    input->setMaximumHeight(70);
    layout->addWidget(input);
    const QRect screen = app.primaryScreen()->geometry();
    // Places the 520 × 440 window with its centre at the primary screen's centre.
    chat.setGeometry(screen.center().x() - 260, screen.center().y() - 220, 520, 440);
    chat.show();

    QProcess player;
    // The player's standard output passes straight through, while standard error stays piped so it
    // can be searched below.
    player.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    auto env = QProcessEnvironment::systemEnvironment();
    // With this variable set, the player reports its first frame on standard error, which starts
    // the timer below.
    env.insert(QStringLiteral("FLICKMOTE_REPORT_START"), QStringLiteral("1"));
    player.setProcessEnvironment(env);
    const QString out = QString::fromLocal8Bit(argv[3]);
    // The delay defaults to 600 ms; an argument that is not a number gives 0 through toInt().
    const int delay = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 600;
    QObject::connect(&player, &QProcess::readyReadStandardError, &app, [&] {
        const QByteArray text = player.readAllStandardError();
        std::fprintf(stderr, "%s", text.constData());
        if (!text.contains("first frame")) return;
        QTimer::singleShot(delay, &app, [&] {
            // Window 0 grabs the whole primary screen, so the chat window and the player over it
            // are both in the picture.
            app.primaryScreen()->grabWindow(0).save(out);
            std::fprintf(stderr, "saved %s\n", qPrintable(out));
        });
    });
    // The player starts half a second after the chat window is shown.
    QTimer::singleShot(500, &app, [&] {
        player.start(QString::fromLocal8Bit(argv[1]), {QString::fromLocal8Bit(argv[2])});
    });
    // When the player exits, the app quits; if that comes before the delay has passed, no picture
    // is saved.
    QObject::connect(&player, &QProcess::finished, &app, [&] { QApplication::quit(); });
    // A 60-second limit ends the run even if the player never exits.
    QTimer::singleShot(60000, &app, [&] { QApplication::quit(); });
    return app.exec();
}
