#pragma once
// The registration worker of the login dialog: its own thread and request
// list, one web-service call per registration record, and the result as a
// signal.

#include <clientcore/common/WorkerQueue.h>
#include <clientcore/directory/DirectoryQueries.h>
#include <clientcore/directory/WebService.h>

#include <QObject>

namespace clientcore {

class RegistrationWorker : public QObject {
    Q_OBJECT
public:
    // The service must outlive the worker.
    RegistrationWorker(WebService& service, QString serviceAccount, QString servicePassword,
                       QObject* parent = nullptr);
    ~RegistrationWorker() override;

    // "开始注册": false (and nothing sent) when a field is empty after
    // quotes and "*" are removed and leading blanks trimmed.
    bool submit(const ProfileInput& input);

    // The texts of the two result boxes.
    static QString successText(const QString& number, const QString& nickname);

signals:
    void registered(const QString& number, const QString& nickname);
    void failed();

private:
    struct Request {
        QByteArray block;
    };
    void handle(Request& request);

    WebService& service_;
    QString account_;
    QString password_;
    WorkerQueue<Request> queue_;
};

}  // namespace clientcore
