#pragma once
// A real zevi-server in this process and client sessions with their windows,
// logged in without typing. Shared by the end-to-end test and the screenshot tool.

#include <clientcore/session/ClientSession.h>
#include <zeviserver/EmbeddedServer.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "AssetPaths.h"
#include "ClientWindows.h"

// The media engine of an in-process client: all clients of one process would
// share the one real engine, so each records what it was asked to do.
struct RecordingMedia : clientcore::CallMedia {
    QStringList calls;
    bool initMediaNet(int port, const QString& address) override {
        calls << QStringLiteral("init %1 %2").arg(port).arg(address);
        return true;
    }
    void askMedia(int kind, const QString& own, const QString& peer) override {
        calls << QStringLiteral("ask %1 %2 %3").arg(kind).arg(own, peer);
    }
    void centerNetVideo() override { calls << QStringLiteral("center"); }
    void showNetVideo() override { calls << QStringLiteral("show"); }
    void closeMedia() override { calls << QStringLiteral("close"); }
    void useDevices(const QString& microphone, const QString& speaker, const QString& camera,
                    bool echo) override {
        calls << QStringLiteral("devices %1|%2|%3|%4")
                     .arg(microphone, speaker, camera)
                     .arg(echo ? 1 : 0);
    }
};

struct DemoClient {
    std::unique_ptr<RecordingMedia> media = std::make_unique<RecordingMedia>();
    std::unique_ptr<clientcore::ClientSession> session;
    std::unique_ptr<ClientWindows> windows;
};

class TwoClients {
public:
    TwoClients() {
        zeviserver::ServerOptions options;
        options.port = 0;
        options.fastPasswordHashing = true;
        // The HTTP side: the web root beside the program (the emoticon
        // catalogue and its movies) and the directory web service.
        options.httpPort = 0;
        options.webRoot =
            (QCoreApplication::applicationDirPath() + QStringLiteral("/web")).toStdString();
        // The operator's channel, for "zevi-server --control-socket ... --public-message".
        options.controlSocketPath = controlSocket().toStdString();
        server_ = std::make_unique<zeviserver::EmbeddedServer>(options);
    }

    bool start() {
        if (!server_->start()) return false;
        AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath());
        return true;
    }
    zeviserver::EmbeddedServer& server() { return *server_; }
    QString controlSocket() const { return dataDir_.filePath(QStringLiteral("control.sock")); }

    // A client for an account, logging in with the password once started.
    // The start page pane (a browser) only where asked for.
    DemoClient client(const QString& account, const QString& password, bool browserPane = false) {
        clientcore::ClientSettings settings;
        settings.set(QStringLiteral("server/address"), QStringLiteral("127.0.0.1"));
        settings.set(QStringLiteral("server/port"), QString::number(server_->port()));
        settings.set(QStringLiteral("server/tls"), QStringLiteral("0"));
        settings.set(
            QStringLiteral("web/serviceUrl"),
            QStringLiteral("http://127.0.0.1:%1/VovuZorive.asmx").arg(server_->httpPort()));
        settings.set(QStringLiteral("paths/data"), dataDir_.filePath(account));
        settings.set(QStringLiteral("paths/program"), QCoreApplication::applicationDirPath());
        settings.set(QStringLiteral("paths/temp"),
                     dataDir_.filePath(account + QStringLiteral("-tmp")));
        const QString web = QStringLiteral("http://127.0.0.1:%1").arg(server_->httpPort());
        settings.set(QStringLiteral("web/emoticonCatalogue"),
                     web + QStringLiteral("/MF/Default.aspx"));
        settings.set(QStringLiteral("web/emoticonBase"), web + QStringLiteral("/MF/"));
        settings.set(QStringLiteral("web/homePage"), web + QStringLiteral("/default.aspx"));
        settings.set(QStringLiteral("web/showBrowserPane"),
                     browserPane ? QStringLiteral("1") : QStringLiteral("0"));
        DemoClient c;
        c.session = std::make_unique<clientcore::ClientSession>(settings);
        c.windows = std::make_unique<ClientWindows>(c.session.get(), c.media.get());
        c.windows->setLoginAnswer([account, password](const QStringList&, QString* a, QString* p) {
            *a = account;
            *p = password;
            return true;
        });
        c.session->start();
        return c;
    }

private:
    QTemporaryDir dataDir_;
    std::unique_ptr<zeviserver::EmbeddedServer> server_;
};
