/*
 * Maps an own account and a contact to a text log under the folder, appends encoded bytes to that
 * log, and finds logs that already exist; any account that is not a plain number gives an empty
 * path, and each caller then fails.
 */
#include <clientcore/history/ConversationLog.h>

#include <clientcore/common/SafeNames.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace clientcore {

QString ConversationLog::filePath(const QString& ownAccount, const QString& contactAccount) const {
    if (!isPlainAccountNumber(ownAccount)) return {};
    // An empty contact is allowed and gives the file ".txt" in the account's folder.
    if (!contactAccount.isEmpty() && !isPlainAccountNumber(contactAccount)) return {};
    return QDir(folder_).filePath(ownAccount + QLatin1Char('/') + contactAccount +
                                  QStringLiteral(".txt"));
}

bool ConversationLog::append(const QString& ownAccount, const QString& contactAccount,
                             const QByteArray& gbk, qint64* offset) const {
    const QString path = filePath(ownAccount, contactAccount);
    if (path.isEmpty() || !QFileInfo(folder_).isDir()) return false;
    QDir(folder_).mkdir(ownAccount);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // With the file opened for appending, its size before the write is where these bytes start.
    if (offset) *offset = file.size();
    return file.write(gbk) == gbk.size();
}

QString ConversationLog::existingFile(const QString& ownAccount,
                                      const QString& contactAccount) const {
    const QString path = filePath(ownAccount, contactAccount);
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

}  // namespace clientcore
