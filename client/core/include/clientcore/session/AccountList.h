#pragma once
// The list of account numbers used to log in ("LRecord.zk"): a 32-bit
// little-endian count, then one 50-byte record per account holding the
// number as zero-terminated text.

#include <QString>
#include <QStringList>

namespace clientcore {

namespace accountlist {

inline constexpr int kRecordSize = 50;

// Reads the records; a missing or short file yields the records read so far.
QStringList read(const QString& path);

// Creates or truncates the file and writes the list. Entries that do not fit
// a record (49 bytes and more) are left out. False when the file cannot be written.
bool write(const QString& path, const QStringList& accounts);

// The list to store after logging in: every entry of the login dialog's box
// except the account just entered, in box order, then that account last
// when it is not empty.
QStringList afterLogin(const QStringList& boxEntries, const QString& account);

}  // namespace accountlist

}  // namespace clientcore
