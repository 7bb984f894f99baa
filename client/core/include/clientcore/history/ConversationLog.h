#pragma once
// The per-user, per-contact conversation log: GBK text appended under
// VEVodur/<own account>/<contact account>.txt. A group has no account, so its
// file is ".txt" in the own account's folder.

#include <QByteArray>
#include <QString>

namespace clientcore {

class ConversationLog {
public:
    // logFolder: the VEVodur folder (ClientPaths::logFolder()).
    explicit ConversationLog(QString logFolder) : folder_(std::move(logFolder)) {}

    // The file of one conversation, or empty when either account is not plain
    // decimal digits (the contact may be empty for a group): such a number
    // never becomes part of a path.
    QString filePath(const QString& ownAccount, const QString& contactAccount) const;

    // Appends GBK bytes; creates the per-user folder when missing. Nothing is
    // written when the path is refused, VEVodur is missing or the file
    // cannot be opened. Returns whether the bytes were written; offset, when
    // given, receives where in the file they begin.
    bool append(const QString& ownAccount, const QString& contactAccount, const QByteArray& gbk,
                qint64* offset = nullptr) const;

    // The file to open with the system's viewer, or empty when it does not exist.
    QString existingFile(const QString& ownAccount, const QString& contactAccount) const;

private:
    QString folder_;
};

}  // namespace clientcore
