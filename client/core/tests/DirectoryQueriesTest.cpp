// What the client sends to the directory service and how it reads answers.
#include <clientcore/directory/DirectoryQueries.h>
#include <gtest/gtest.h>
#include <platform/Gbk.h>

#include "QtPrinters.h"

using namespace clientcore;

// paramBlock lays out a fixed 491-byte block: the mark byte at offset 0, the first credential from
// offset 1, the second from offset 21 and the search text from offset 41 in GBK. Each field ends
// at its first zero byte.
TEST(DirectoryQueries, BlockHoldsMarkCredentialsAndZeroTerminatedText) {
    const QByteArray b = paramBlock('{', "zevisvc", "zv42", QStringLiteral("查询"));
    ASSERT_EQ(b.size(), 491);
    EXPECT_EQ(b[0], '{');
    EXPECT_EQ(QByteArray(b.constData() + 1), "zevisvc");
    EXPECT_EQ(QByteArray(b.constData() + 21), "zv42");
    EXPECT_EQ(QByteArray(b.constData() + 41),
              QByteArray::fromStdString(platform::gbk::fromUtf8("查询")));
    // Every byte that holds neither the mark nor text is zero. Worked: the two Chinese characters
    // take 2 GBK bytes each, so 491 − 1 − 7 − 4 − 4 = 475 zeros.
    EXPECT_EQ(b.count('\0'), 491 - 1 - 7 - 4 - 4);
    // Over-long credentials keep their terminating zero.
    const QByteArray longer = paramBlock('}', QString(30, 'a'), QString(30, 'b'), "");
    // A 30-character credential is cut to 19 bytes, so byte 20 stays zero before the next slot
    // starts at offset 21. The same holds for the second slot ahead of the text at offset 41.
    EXPECT_EQ(QByteArray(longer.constData() + 1).size(), 19);
    EXPECT_EQ(QByteArray(longer.constData() + 21).size(), 19);
}

TEST(DirectoryQueries, SearchTextLosesQuotesAndIsCutToFitAtACharacterBoundary) {
    // The quote is stripped, so "o'neil" matches as 'oneil%'. The asker's own number is excluded
    // through UserTel<>. A first page adds no ID bound.
    const QString q = searchQuery("o'neil", "10001", SearchCondition::All, SearchPage::First, {});
    EXPECT_EQ(q,
              "SELECT TOP 10 UserTel,UserName,Sex,Address,LoginType,LoginTime,ID FROM UserBase "
              "WHERE (UserTel LIKE 'oneil%' OR UserName LIKE 'oneil%') AND UserTel<>'10001' "
              "ORDER BY ID");
    // Online adds the LoginTime condition, and a next page asks for IDs above the given one.
    EXPECT_TRUE(searchQuery("a", "1", SearchCondition::Online, SearchPage::Next, "17")
                    .endsWith(" AND LoginTime IS NOT NULL AND ID>17 ORDER BY ID"));
    // A previous page asks for IDs below the given one, still in ascending order.
    EXPECT_TRUE(searchQuery("a", "1", SearchCondition::All, SearchPage::Previous, "3")
                    .endsWith("'1' AND ID<3 ORDER BY ID"));
    // Two-byte characters: the longest whole-character text that fits.
    for (const QString& text :
         {QString(300, QChar(0x4E2D)), QString("a") + QString(300, QChar(0x4E2D))}) {
        // 300 two-byte characters are 600 GBK bytes, far more than fits. The leading "a" in the
        // second case shifts every character by one byte, so a plain byte cut would land inside a
        // character.
        const QString q =
            searchQuery(text, "10001", SearchCondition::Online, SearchPage::Next, "123");
        const std::string gbk = platform::gbk::fromUtf8(q.toStdString());
        // The whole query in GBK stays within 449 bytes and loses at most a few bytes to the
        // character boundary.
        EXPECT_LE(gbk.size(), 449u);
        EXPECT_GT(gbk.size(), 445u);
        EXPECT_EQ(platform::gbk::toUtf8(gbk), q.toStdString());  // no half character
        EXPECT_TRUE(q.endsWith(" ORDER BY ID"));
    }
}

TEST(DirectoryQueries, ProfileFieldsAreCleanedAndChecked) {
    // Sex 1 and a true public flag become '女' and 'Y' in the update below.
    ProfileInput in{"  o'k", "名'", "123", "地址",
                    "pw",    1,     true};  // nickname, name, phone, address, password
    // Cleaning trims the spaces and drops the quotes from every field.
    auto c = cleanProfileInput(in);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->nickname, "ok");
    EXPECT_EQ(c->realName, "名");
    EXPECT_EQ(updateProfileQuery("10001", *c),
              "UPDATE UserBase SET UserName='ok',RealName='名',PhoneTel='123',Sex='女',"
              "Address='地址',bPublic='Y',UserPWD='pw' WHERE UserTel='10001'");
    // A typed "%1" stays text.
    in.address = "%1%2";
    // Field values are placed as literal text, so placeholder-looking input is not expanded.
    EXPECT_TRUE(updateProfileQuery("1", *cleanProfileInput(in)).contains("Address='%1%2'"));
    // Each field in turn is set to spaces and quotes, which clean down to nothing. An empty
    // required field makes cleaning fail.
    for (QString ProfileInput::*field :
         {&ProfileInput::nickname, &ProfileInput::realName, &ProfileInput::phone,
          &ProfileInput::address, &ProfileInput::password}) {
        ProfileInput empty = in;
        empty.*field = " '' ";
        EXPECT_FALSE(cleanProfileInput(empty));
    }
}

TEST(DirectoryQueries, RegistrationRecordHoldsExactlySixStars) {
    // Registration cleaning removes stars as well as quotes, because the star separates the
    // record's fields.
    ProfileInput in{"n*ick", "na'me", "1*2", "ad*dr*", "p*w", 0, false};
    auto c = cleanRegistrationInput(in);
    ASSERT_TRUE(c);
    const QString record = registrationRecord(*c);
    // Order: nickname, real name, password, phone, address, public flag, sex. Here false gives N
    // and sex 0 gives 男.
    EXPECT_EQ(record, "nick*name*pw*12*addr*N*男");
    EXPECT_EQ(record.count('*'), 6);
    // A nickname made only of stars cleans to empty and is refused.
    in.nickname = "**";
    EXPECT_FALSE(cleanRegistrationInput(in));
}

TEST(DirectoryQueries, AnswersBecomeListEntriesAndProfiles) {
    // Each case pairs a login type and login time with the icon index it should give.
    struct Case {
        QString type, time;
        int icon;
    } cases[] = {{"PC", "2026-01-01 10:00:00", 0},
                 {"WEB", "2026-01-01", 1},
                 {"PC", "NULL", 2},
                 {"NULL", "NULL", 3}};
    for (const Case& c : cases)
        EXPECT_EQ(directoryIcon(c.type, c.time), c.icon) << c.type.toStdString();
    // Row order is number, nickname, sex, address, login type, login time, ID. "NULL" columns
    // become empty text.
    auto e = directoryEntry({"10002", "NULL", "女", "NULL", "PC", "NULL", "7"});
    EXPECT_EQ(e.number, "10002");
    EXPECT_EQ(e.nickname, "");
    EXPECT_EQ(e.address, "");
    EXPECT_EQ(e.icon, 2);

    // The public flag "N" hides the real name and phone behind "私秘". Sex 女 maps to index 1.
    auto hidden = viewedProfile({"10002", "b", "真名", "139", "女", "地", "N", "5"});
    EXPECT_EQ(hidden.realName, "私秘");
    EXPECT_EQ(hidden.phone, "私秘");
    EXPECT_EQ(hidden.sexIndex, 1);
    EXPECT_EQ(hidden.points, "5");
    // With the flag "y" the real texts are shown, and 男 maps to index 0.
    auto shown = viewedProfile({"10002", "b", "真名", "139", "男", "地", "y", "5"});
    EXPECT_EQ(shown.realName, "真名");
    EXPECT_EQ(shown.sexIndex, 0);
    // The own-profile row carries the password before the points. Even with the flag "N", the
    // owner sees the real name.
    auto own = ownProfile({"10001", "a", "名", "1", "男", "地", "N", "\x7f\x7f", "9"});
    EXPECT_EQ(own.realName, "名");  // always the real texts
    EXPECT_FALSE(own.isPublic);
    EXPECT_EQ(own.password, "\x7f\x7f");
    EXPECT_EQ(own.points, "9");
}
