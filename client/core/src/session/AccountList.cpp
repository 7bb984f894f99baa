/*
 * Stores the saved login accounts as a little-endian 32-bit count followed by fixed
 * kRecordSize-byte GBK records padded with zeros. read and write convert the records to and from
 * UTF-8 QStrings.
 */
#include <clientcore/session/AccountList.h>

#include <platform/Gbk.h>

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace clientcore::accountlist {

QStringList read(const QString& path) {
    QStringList accounts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return accounts;
    const QByteArray head = file.read(4);
    // A missing or short file gives an empty list; a count larger than the records present stops
    // at the last whole record.
    if (head.size() < 4) return accounts;
    const quint32 count = qFromLittleEndian<quint32>(head.constData());
    for (quint32 i = 0; i < count; ++i) {
        const QByteArray record = file.read(kRecordSize);
        if (record.size() < kRecordSize) break;
        // A record with no zero byte is taken whole.
        const qsizetype end = record.indexOf('\0');
        const QByteArray text = end < 0 ? record : record.left(end);
        accounts << QString::fromStdString(platform::gbk::toUtf8(text.toStdString()));
    }
    return accounts;
}

bool write(const QString& path, const QStringList& accounts) {
    QByteArray out(4, '\0');
    quint32 count = 0;
    for (const QString& account : accounts) {
        const std::string gbk = platform::gbk::fromUtf8(account.toStdString());
        // Accounts that would fill a whole record are left out, keeping room for the terminating
        // zero, and the count covers only the records written.
        if (gbk.size() >= static_cast<std::size_t>(kRecordSize)) continue;
        QByteArray record(kRecordSize, '\0');
        std::copy(gbk.begin(), gbk.end(), record.begin());
        out += record;
        ++count;
    }
    qToLittleEndian<quint32>(count, out.data());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(out) == out.size();
}

// Moves the account to the end and drops any earlier copies; an empty account is not appended.
QStringList afterLogin(const QStringList& boxEntries, const QString& account) {
    QStringList list;
    for (const QString& entry : boxEntries) {
        if (entry != account) list << entry;
    }
    if (!account.isEmpty()) list << account;
    return list;
}

}  // namespace clientcore::accountlist
