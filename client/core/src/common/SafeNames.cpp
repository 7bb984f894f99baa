/*
 * Checks names before they are used: an account number must be 1 to 19 ASCII digits, and a picture
 * name must be 32 hex characters plus one image extension.
 */
#include <clientcore/common/SafeNames.h>

#include <QRegularExpression>

namespace clientcore {

bool isPlainAccountNumber(const QString& account) {
    if (account.isEmpty() || account.size() > 19) return false;
    for (QChar c : account) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

bool isSafePictureName(const QString& name) {
    // \A and \z anchor the whole string, so a trailing newline or any extra path part fails the
    // match.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9A-Fa-f]{32}\\.(gif|jpg|jpeg|bmp|png)\\z"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

}  // namespace clientcore
