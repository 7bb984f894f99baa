#pragma once
// The directory worker: one thread with its own request list that runs the
// blocking web-service calls of the find dialog, the profile dialogs and the
// own profile, and reports each answer through a signal (delivered on the
// thread that owns the worker). Search paging remembers the IDs of the first and the
// last row shown.

#include <clientcore/common/WorkerQueue.h>
#include <clientcore/directory/DirectoryQueries.h>
#include <clientcore/directory/WebService.h>

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace clientcore {

class DirectoryWorker : public QObject {
    Q_OBJECT
public:
    enum class Operation { Search = 0, ViewProfile = 1, ReadOwnProfile = 2, UpdateOwnProfile = 8 };

    // The service must outlive the worker.
    DirectoryWorker(WebService& service, QString serviceAccount, QString servicePassword,
                    QObject* parent = nullptr);
    ~DirectoryWorker() override;

    // "搜索", "后一页", "前一页": a condition index below 0 (none selected)
    // does nothing.
    void search(const QString& text, int conditionIndex, SearchPage page,
                const QString& ownAccount);
    // `target` names the dialog that shows the answer.
    void viewProfile(const QString& account, int target);
    void readOwnProfile(const QString& ownAccount);
    // False when a field is empty after cleaning (nothing is sent).
    bool saveOwnProfile(const QString& ownAccount, const ProfileInput& input);

    // The remembered paging bounds ("0" before the first answer).
    QString firstId() const;
    QString lastId() const;
    std::size_t waiting() const { return queue_.size(); }

signals:
    void searchAnswered(const QList<clientcore::DirectoryEntry>& entries);
    void profileAnswered(int target, const clientcore::ProfileView& profile);
    void ownProfileAnswered(const clientcore::ProfileView& profile);
    // Whether the service accepted the update.
    void profileSaved(bool accepted);

private:
    struct Request {
        Operation operation = Operation::Search;
        QByteArray block;
        QString method;
        int target = 0;
    };
    void queue(Operation op, char mark, const QString& method, const QString& text, int target = 0);
    void handle(Request& request);
    void post(std::function<void()> emitter);

    WebService& service_;
    QString account_;
    QString password_;
    mutable std::mutex idMutex_;
    QString firstId_ = QStringLiteral("0");
    QString lastId_ = QStringLiteral("0");
    WorkerQueue<Request> queue_;
};

}  // namespace clientcore

Q_DECLARE_METATYPE(clientcore::DirectoryEntry)
Q_DECLARE_METATYPE(clientcore::ProfileView)
