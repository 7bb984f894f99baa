#pragma once
// A real zevi-server in this process and client sessions with their windows,
// logged in without typing. Shared by the end-to-end test and the screenshot tool.

#include <clientcore/ClientSession.h>
#include <zeviserver/EmbeddedServer.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "AssetPaths.h"
#include "ClientWindows.h"

struct DemoClient {
    std::unique_ptr<clientcore::ClientSession> session;
    std::unique_ptr<ClientWindows> windows;
};

class TwoClients {
public:
    TwoClients() {
        zeviserver::ServerOptions options;
        options.port = 0;
        options.fastPasswordHashing = true;
        options.httpPort = 0;  // the directory web service
        server_ = std::make_unique<zeviserver::EmbeddedServer>(options);
    }

    bool start() {
        if (!server_->start()) return false;
        AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath());
        return true;
    }
    zeviserver::EmbeddedServer& server() { return *server_; }

    // A client for an account, logging in with the password once started.
    DemoClient client(const QString& account, const QString& password) {
        clientcore::ClientSettings settings;
        settings.set(QStringLiteral("server/address"), QStringLiteral("127.0.0.1"));
        settings.set(QStringLiteral("server/port"), QString::number(server_->port()));
        settings.set(QStringLiteral("web/serviceUrl"),
                     QStringLiteral("http://127.0.0.1:%1/VovuZorive.asmx").arg(server_->httpPort()));
        settings.set(QStringLiteral("paths/data"), dataDir_.filePath(account));
        settings.set(QStringLiteral("paths/program"), QCoreApplication::applicationDirPath());
        settings.set(QStringLiteral("paths/temp"),
                     dataDir_.filePath(account + QStringLiteral("-tmp")));
        DemoClient c;
        c.session = std::make_unique<clientcore::ClientSession>(settings);
        c.windows = std::make_unique<ClientWindows>(c.session.get());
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
