/*
 * Builds the parameter blocks and SQL texts sent to the directory web service, and turns answered
 * rows into directory entries and profiles. Each text is placed in a fixed-size block as GBK and
 * cut to its field, so searchQuery shrinks the search text until the whole query fits. Single
 * quotes are removed from user text before it goes between quotes in a statement. Profile input is
 * cleaned before an update or registration record is built from it.
 */
#include <clientcore/directory/DirectoryQueries.h>

#include "common/GbkText.h"

namespace clientcore {

namespace {

const QString kNull = QStringLiteral("NULL");
const QString kPrivate = QStringLiteral("私秘");

void put(QByteArray& block, int offset, int field, const QString& text) {
    // The value is cut to field - 1 bytes, so the last byte of each field keeps the zero from the
    // block's initial fill.
    const std::string gbk = platform::gbk::cut(toGbk(text), static_cast<std::size_t>(field - 1));
    // Replacing exactly gbk.size() bytes with the same number of bytes keeps the block at its
    // fixed size.
    block.replace(offset, static_cast<int>(gbk.size()), QByteArray::fromStdString(gbk));
}

QString leftTrimmed(const QString& text) {
    int k = 0;
    while (k < text.size() && text.at(k).isSpace()) ++k;
    return text.mid(k);
}

QString shown(const QString& value) {
    return value == kNull ? QString() : value;
}

bool isYes(const QString& flag) {
    return flag == QLatin1String("Y") || flag == QLatin1String("y");
}

// Next and Previous page by ID relative to the bound, and ORDER BY ID keeps each TOP 10 window in
// ID order so the bounds stay meaningful.
QString searchText(const QString& text, const QString& own, SearchCondition condition,
                   SearchPage page, const QString& boundId) {
    QString q =
        QStringLiteral(
            "SELECT TOP 10 UserTel,UserName,Sex,Address,LoginType,LoginTime,ID FROM UserBase "
            "WHERE (UserTel LIKE '%1%' OR UserName LIKE '%1%') AND UserTel<>'%2'")
            .arg(text, own);
    if (condition == SearchCondition::Online) q += QStringLiteral(" AND LoginTime IS NOT NULL");
    if (page == SearchPage::Next) q += QStringLiteral(" AND ID>") + boundId;
    if (page == SearchPage::Previous) q += QStringLiteral(" AND ID<") + boundId;
    return q + QStringLiteral(" ORDER BY ID");
}

std::optional<ProfileInput> clean(ProfileInput in, bool registration) {
    // A field left empty after cleaning rejects the whole input; for example, a nickname of "  '"
    // becomes empty and the result is nullopt.
    for (QString* s : {&in.nickname, &in.realName, &in.phone, &in.address, &in.password}) {
        *s = withoutQuotes(*s);
        // Registration records join their fields with '*', so that character is removed only for
        // registration.
        if (registration) s->remove(QLatin1Char('*'));
        *s = leftTrimmed(*s);
        if (s->isEmpty()) return std::nullopt;
    }
    return in;
}

QString sexText(int index) {
    return index != 0 ? QStringLiteral("女") : QStringLiteral("男");
}

}  // namespace

QByteArray paramBlock(char mark, const QString& serviceAccount, const QString& servicePassword,
                      const QString& text) {
    QByteArray block(kParamBlockSize, '\0');
    // Byte 0 holds the mark, the account starts at byte 1 and the password at byte 21 (20-byte
    // fields each), and the text starts at byte 41.
    block[0] = mark;
    put(block, 1, 20, serviceAccount);
    put(block, 21, 20, servicePassword);
    put(block, 41, kQueryField, text);
    return block;
}

QString withoutQuotes(QString text) {
    return text.remove(QLatin1Char('\''));
}

QString searchQuery(const QString& text, const QString& ownAccount, SearchCondition condition,
                    SearchPage page, const QString& boundId) {
    const QString own = withoutQuotes(ownAccount);
    const QString id = withoutQuotes(boundId);
    const std::string gbk = toGbk(withoutQuotes(text));
    // The text appears twice; everything else is fixed.
    const std::size_t fixed = toGbk(searchText(QString(), own, condition, page, id)).size();
    // If 30 bytes remain, each copy of the text gets 15; if the fixed part already fills the
    // field, the text is dropped entirely.
    const std::size_t room = fixed < kQueryField - 1 ? (kQueryField - 1 - fixed) / 2 : 0;
    const QString fitting = fromGbk(platform::gbk::cut(gbk, room));
    return searchText(fitting, own, condition, page, id);
}

QString viewProfileQuery(const QString& account) {
    return QStringLiteral(
               "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,InNetTime FROM "
               "UserBase WHERE UserTel='%1'")
        .arg(withoutQuotes(account));
}

QString ownProfileQuery(const QString& account) {
    return QStringLiteral(
               "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,UserPWD,InNetTime "
               "FROM UserBase WHERE UserTel='%1'")
        .arg(withoutQuotes(account));
}

std::optional<ProfileInput> cleanProfileInput(ProfileInput input) {
    return clean(std::move(input), false);
}

std::optional<ProfileInput> cleanRegistrationInput(ProfileInput input) {
    return clean(std::move(input), true);
}

QString updateProfileQuery(const QString& account, const ProfileInput& c) {
    // One pass of arg() so that a "%1" typed into a field stays text.
    return QStringLiteral(
               "UPDATE UserBase SET UserName='%1',RealName='%2',PhoneTel='%3',Sex='%4',"
               "Address='%5',bPublic='%6',UserPWD='%7' WHERE UserTel='%8'")
        .arg(c.nickname, c.realName, c.phone, sexText(c.sexIndex), c.address,
             c.isPublic ? QStringLiteral("Y") : QStringLiteral("N"), c.password,
             withoutQuotes(account));
}

QString registrationRecord(const ProfileInput& c) {
    // Field order is nickname, real name, password, phone and address, then Y or N, then the sex
    // text, all separated by '*'.
    return QStringList{c.nickname, c.realName, c.password, c.phone, c.address}.join(
               QLatin1Char('*')) +
           (c.isPublic ? QStringLiteral("*Y*") : QStringLiteral("*N*")) + sexText(c.sexIndex);
}

int directoryIcon(const QString& loginType, const QString& loginTime) {
    const bool pc = loginType == QLatin1String("PC");
    const bool in = loginTime != kNull;
    // A login time means online: 0 is online PC, 1 is online other, 2 is offline PC and 3 is
    // offline other.
    return in ? (pc ? 0 : 1) : (pc ? 2 : 3);
}

DirectoryEntry directoryEntry(const QStringList& row) {
    // Missing columns read as NULL, so a short row shows blank fields and icon 3.
    auto at = [&](int k) { return k < row.size() ? row.at(k) : kNull; };
    return DirectoryEntry{at(0), shown(at(1)), shown(at(2)), shown(at(3)),
                          directoryIcon(at(4), at(5))};
}

ProfileView viewedProfile(const QStringList& row) {
    auto at = [&](int k) { return k < row.size() ? row.at(k) : QString(); };
    ProfileView v;
    v.number = at(0);
    v.nickname = at(1);
    v.isPublic = isYes(at(6));
    // A profile that is not public shows a fixed text for real name and phone instead of the row's
    // values.
    v.realName = v.isPublic ? at(2) : kPrivate;
    v.phone = v.isPublic ? at(3) : kPrivate;
    // Any sex text other than the male one, including an empty column, gives index 1.
    v.sexIndex = at(4) == QStringLiteral("男") ? 0 : 1;
    v.address = at(5);
    v.points = at(7);
    return v;
}

ProfileView ownProfile(const QStringList& row) {
    auto at = [&](int k) { return k < row.size() ? row.at(k) : QString(); };
    ProfileView v;
    v.number = at(0);
    v.nickname = at(1);
    v.realName = at(2);
    v.phone = at(3);
    v.sexIndex = at(4) == QStringLiteral("男") ? 0 : 1;
    v.address = at(5);
    v.isPublic = isYes(at(6));
    v.password = at(7);
    v.points = at(8);
    return v;
}

}  // namespace clientcore
