#pragma once
// The update check after login: reads the update list (one element per file:
// unused, URL, unused, version) and reports a version newer than this
// program's. Downloading happens only when asked, into the update folder
// beside the program; nothing downloaded is ever run.

#include <clientcore/common/WorkerQueue.h>

#include <QObject>
#include <QStringList>

namespace clientcore {

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    UpdateChecker(QString listUrl, QString ownVersion, QObject* parent = nullptr);
    ~UpdateChecker() override;

    void check();     // answers with newVersion or upToDate (nothing when the list cannot be read)
    void download();  // answers with downloaded or downloadFailed

    // Dotted decimal versions: whether a is newer than b.
    static bool isNewer(const QString& a, const QString& b);

signals:
    void newVersion(const QString& version);
    void upToDate();
    void downloaded(const QString& folder, const QStringList& files);
    void downloadFailed();

private:
    enum class Job { Check, Download };
    void run(Job& job);

    QString listUrl_;
    QString ownVersion_;
    WorkerQueue<Job> queue_;
};

}  // namespace clientcore
