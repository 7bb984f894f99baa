/*
 * Runs update checks and downloads on its own worker queue with soapline's CUpdateClass and
 * reports back through signals posted to this object's thread. A check picks the highest listed
 * version newer than the own one. A download reports the folder and names of the fetched files.
 * The queue starts in the constructor and stops in the destructor.
 */
#include <clientcore/common/PostTo.h>
#include <clientcore/session/UpdateChecker.h>
#include <soapline/CUpdateClass.h>

#include <QVersionNumber>

namespace clientcore {

namespace {

// PostUpdate queues only what it lists; the names are read afterwards.
class NameList : public soapline::UpdateListBox {
public:
    void Clear() override {}
    void Add(const std::string&) override {}
    void RemoveFirst() override {}
};

}  // namespace

UpdateChecker::UpdateChecker(QString listUrl, QString ownVersion, QObject* parent)
    : QObject(parent),
      listUrl_(std::move(listUrl)),
      ownVersion_(std::move(ownVersion)),
      queue_([this](Job& job) { run(job); }) {
    queue_.start();
}

UpdateChecker::~UpdateChecker() {
    queue_.stop();
}

// Compares by numeric segments: "1.10" is newer than "1.9". An unparsable a is never newer. A null
// b, from an unparsable own version, is older than any valid version.
bool UpdateChecker::isNewer(const QString& a, const QString& b) {
    const QVersionNumber va = QVersionNumber::fromString(a), vb = QVersionNumber::fromString(b);
    return !va.isNull() && QVersionNumber::compare(va, vb) > 0;
}

void UpdateChecker::check() {
    queue_.push(Job::Check);
}

void UpdateChecker::download() {
    queue_.push(Job::Download);
}

// Runs on the worker thread.
void UpdateChecker::run(Job& job) {
    // Each job uses a fresh CUpdateClass; nothing carries over between jobs.
    soapline::CUpdateClass updates;
    soapline::StringArray urls, versions;
    if (job == Job::Check) {
        // If fetching the list fails, neither upToDate nor newVersion is emitted.
        if (!updates.GetUpdateFile(listUrl_.toStdString(), std::string(), urls, versions)) return;
        QString newest;
        for (const std::string& v : versions) {
            const QString version = QString::fromStdString(v).trimmed();
            // With own version "1.2" and a list of "1.2", "1.10" and "x", only "1.10" is newer, so
            // it is chosen.
            if (isNewer(version, ownVersion_) && (newest.isEmpty() || isNewer(version, newest)))
                newest = version;
        }
        if (newest.isEmpty())
            postTo(this, [this] { emit upToDate(); });
        else
            postTo(this, [this, newest] { emit newVersion(newest); });
        return;
    }
    NameList list;
    soapline::StringArray names;
    if (!updates.PostUpdate(listUrl_.toStdString(), std::string(), nullptr, nullptr, &list, &names,
                            &versions)) {
        postTo(this, [this] { emit downloadFailed(); });
        return;
    }
    QStringList files;
    for (const std::string& n : names) files.append(QString::fromStdString(n));
    // The folder is read from PathName after PostUpdate has finished.
    postTo(this, [this, folder = QString::fromStdString(updates.PathName()), files] {
        emit downloaded(folder, files);
    });
}

}  // namespace clientcore
