#pragma once
// The directory web service as the workers see it: one blocking call with
// a parameter block, answered with rows or a plain result. The real one goes
// through Callgate; tests may hand in another.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace clientcore {

struct WebAnswer {
    bool dataSet = false;
    QList<QStringList> rows;       // dataset answers
    std::optional<QString> plain;  // first text of a plain result, when there is one
};

class WebService {
public:
    virtual ~WebService() = default;
    // Blocking; nothing when no answer came back. Safe to call from one
    // worker thread at a time per object.
    virtual std::optional<WebAnswer> call(const QString& method, const QByteArray& block) = 0;
};

// Calls the service at `url` in `nameSpace` through Callgate.
class CallgateService : public WebService {
public:
    CallgateService(QString url, QString nameSpace);
    std::optional<WebAnswer> call(const QString& method, const QByteArray& block) override;

private:
    QString url_;
    QString nameSpace_;
};

}  // namespace clientcore
