/*
 * Runs directory requests on a queue with its own thread. search, viewProfile, readOwnProfile and
 * saveOwnProfile each build a parameter block and push a request. handle() then calls the web
 * service and posts the decoded result back as a signal on the worker's thread. The first and last
 * IDs of the latest non-empty search page are kept under idMutex_, so Next and Previous can page
 * from them while answers arrive on the queue thread.
 */
#include <clientcore/common/PostTo.h>
#include <clientcore/directory/DirectoryWorker.h>

namespace clientcore {

DirectoryWorker::DirectoryWorker(WebService& service, QString serviceAccount,
                                 QString servicePassword, QObject* parent)
    : QObject(parent),
      service_(service),
      account_(std::move(serviceAccount)),
      password_(std::move(servicePassword)),
      queue_([this](Request& r) { handle(r); }) {
    // Registered so that the list and profile types can travel through queued signal connections.
    qRegisterMetaType<QList<clientcore::DirectoryEntry>>();
    qRegisterMetaType<clientcore::ProfileView>();
    queue_.start();
}

DirectoryWorker::~DirectoryWorker() {
    queue_.stop();
}

QString DirectoryWorker::firstId() const {
    std::lock_guard lock(idMutex_);
    return firstId_;
}

QString DirectoryWorker::lastId() const {
    std::lock_guard lock(idMutex_);
    return lastId_;
}

void DirectoryWorker::queue(Operation op, char mark, const QString& method, const QString& text,
                            int target) {
    queue_.push(Request{op, paramBlock(mark, account_, password_, text), method, target});
}

void DirectoryWorker::search(const QString& text, int conditionIndex, SearchPage page,
                             const QString& ownAccount) {
    // A negative index queues nothing; 0 means online accounts only, and any other value means all
    // accounts.
    if (conditionIndex < 0) return;
    const auto condition = conditionIndex == 0 ? SearchCondition::Online : SearchCondition::All;
    // Next pages after the last ID seen and Previous before the first; a fresh search uses no
    // bound.
    const QString bound = page == SearchPage::Next       ? lastId()
                          : page == SearchPage::Previous ? firstId()
                                                         : QString();
    queue(Operation::Search, kMarkDirectory, QStringLiteral("GetSQL"),
          searchQuery(text, ownAccount, condition, page, bound));
}

void DirectoryWorker::viewProfile(const QString& account, int target) {
    queue(Operation::ViewProfile, kMarkDirectory, QStringLiteral("GetSQL"),
          viewProfileQuery(account), target);
}

void DirectoryWorker::readOwnProfile(const QString& ownAccount) {
    queue(Operation::ReadOwnProfile, kMarkOwn, QStringLiteral("GetSQL"),
          ownProfileQuery(ownAccount));
}

bool DirectoryWorker::saveOwnProfile(const QString& ownAccount, const ProfileInput& input) {
    auto cleaned = cleanProfileInput(input);
    // Input that fails cleaning is never sent, and the caller learns this from the false return.
    if (!cleaned) return false;
    queue(Operation::UpdateOwnProfile, kMarkOwn, QStringLiteral("PutSQL"),
          updateProfileQuery(ownAccount, *cleaned));
    return true;
}

// Runs on the worker thread.
void DirectoryWorker::handle(Request& r) {
    const auto answer = service_.call(r.method, r.block);
    if (!answer) return;  // no handle: no dialog changes
    switch (r.operation) {
        case Operation::Search: {
            // A search answer without a data set emits nothing at all.
            if (!answer->dataSet) return;
            QList<DirectoryEntry> entries;
            for (const QStringList& row : answer->rows) entries.append(directoryEntry(row));
            // An empty page still emits an empty list but keeps the previous IDs, so paging from
            // it reuses the last bounds.
            if (!answer->rows.isEmpty()) {
                std::lock_guard lock(idMutex_);
                // Column 6 is the ID the search query selects; value() yields an empty string for
                // a shorter row.
                firstId_ = answer->rows.first().value(6);
                lastId_ = answer->rows.last().value(6);
            }
            postTo(this, [this, entries] { emit searchAnswered(entries); });
            return;
        }
        case Operation::ViewProfile:
            if (answer->dataSet && !answer->rows.isEmpty())
                postTo(this, [this, target = r.target, v = viewedProfile(answer->rows.first())] {
                    emit profileAnswered(target, v);
                });
            return;
        case Operation::ReadOwnProfile:
            if (answer->dataSet && !answer->rows.isEmpty())
                postTo(this, [this, v = ownProfile(answer->rows.first())] {
                    emit ownProfileAnswered(v);
                });
            return;
        case Operation::UpdateOwnProfile:
            // The service answers the number of accounts changed.
            postTo(this, [this, ok = answer->plain.value_or(QString()) == QLatin1String("1")] {
                emit profileSaved(ok);
            });
            return;
    }
}

}  // namespace clientcore
