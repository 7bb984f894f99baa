#pragma once
// What the client sends to the directory web service: the 491-byte
// parameter block, the query texts of search, profile and update, the
// registration record, and the checks the dialogs apply to their fields
// before anything is sent.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace clientcore {

// Operation marks of the parameter block.
inline constexpr char kMarkDirectory = '}';  // search, looking at a profile
inline constexpr char kMarkOwn = '{';        // reading and updating the own profile
inline constexpr char kMarkRegister = 'n';

// Bytes of the block and of its query field (terminating zero included).
inline constexpr int kParamBlockSize = 491;
inline constexpr int kQueryField = 450;

// The block: mark, service account (20), service password (20), then the
// GBK text cut to its field at a character boundary; everything else zero.
QByteArray paramBlock(char mark, const QString& serviceAccount, const QString& servicePassword,
                      const QString& text);

enum class SearchCondition { Online = 0, All = 1 };
enum class SearchPage { First, Next, Previous };

// The search text is not limited by its edit box: when the query would not
// fit the block, the text is cut at a character boundary until it does.
QString searchQuery(const QString& text, const QString& ownAccount, SearchCondition condition,
                    SearchPage page, const QString& boundId);
QString viewProfileQuery(const QString& account);
QString ownProfileQuery(const QString& account);

// Profile texts as the dialogs give them.
struct ProfileInput {
    QString nickname;
    QString realName;
    QString phone;
    QString address;
    QString password;
    int sexIndex = 0;  // 0 "男", 1 "女"
    bool isPublic = false;
};

// Single quotes (and, for registration, "*") removed and leading blanks
// trimmed from the five texts; nothing when any of them is then empty.
std::optional<ProfileInput> cleanProfileInput(ProfileInput input);
std::optional<ProfileInput> cleanRegistrationInput(ProfileInput input);

QString updateProfileQuery(const QString& account, const ProfileInput& cleaned);
// nickname*name*password*telephone*address*Y*男 (or N*, 女).
QString registrationRecord(const ProfileInput& cleaned);

QString withoutQuotes(QString text);

// One row of a search answer as the find dialog lists it.
struct DirectoryEntry {
    QString number;
    QString nickname;
    QString sex;
    QString address;
    int icon = 0;  // 0 PC online, 1 other online, 2 PC offline, 3 other offline
};

int directoryIcon(const QString& loginType, const QString& loginTime);

// Rows of UserTel, UserName, Sex, Address, LoginType, LoginTime, ID; "NULL"
// shown as empty.
DirectoryEntry directoryEntry(const QStringList& row);

// A profile as the profile dialog shows it.
struct ProfileView {
    QString number;
    QString nickname;
    QString realName;  // "私秘" for a profile that is not public (view mode)
    QString phone;
    int sexIndex = 0;
    QString address;
    QString points;
    bool isPublic = false;
    QString password;  // own profile only: the text the service gave
};

// Rows of UserTel, UserName, RealName, PhoneTel, Sex, Address, bPublic,
// InNetTime (view) or with UserPWD before InNetTime (own).
ProfileView viewedProfile(const QStringList& row);
ProfileView ownProfile(const QStringList& row);

}  // namespace clientcore
