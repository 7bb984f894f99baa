// The strict reader of the directory's query texts: the client's shapes are
// read with their values, everything else is refused.
#include <gtest/gtest.h>

#include "QueryShapes.h"

using namespace zeviserver;

namespace {

const std::string kSearch =
    "SELECT TOP 10 UserTel,UserName,Sex,Address,LoginType,LoginTime,ID FROM UserBase WHERE "
    "(UserTel LIKE 'ab%' OR UserName LIKE 'ab%') AND UserTel<>'10001'";
const std::string kView =
    "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,InNetTime FROM UserBase WHERE "
    "UserTel='10002'";
const std::string kOwn =
    "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,UserPWD,InNetTime FROM "
    "UserBase WHERE UserTel='10001'";

std::string update(const std::string& password, const std::string& name = "张三") {
    return "UPDATE UserBase SET UserName='小张',RealName='" + name +
           "',PhoneTel='13800000000',Sex='女',Address='北京',bPublic='Y',UserPWD='" + password +
           "' WHERE UserTel='10001'";
}

}  // namespace

// Each tail appended to kSearch sets the paging fields: no ID condition gives Page::First with id
// 0, " AND ID>42" gives Page::After with 42, and " AND ID<7" gives Page::Before with 7. "LoginTime
// IS NOT NULL" sets onlineOnly. Every tail ends with " ORDER BY ID".
TEST(QueryShapes, ReadsEverySearchPageShape) {
    struct Case {
        std::string tail;
        bool online;
        Page page;
        int64_t id;
    } cases[] = {
        {" ORDER BY ID", false, Page::First, 0},
        {" AND LoginTime IS NOT NULL ORDER BY ID", true, Page::First, 0},
        {" AND ID>42 ORDER BY ID", false, Page::After, 42},
        {" AND LoginTime IS NOT NULL AND ID<7 ORDER BY ID", true, Page::Before, 7},
    };
    for (const Case& c : cases) {
        // The search shape is read only with the '}' mark and "GetSQL"; the refusal cases show
        // that PutSQL or the other mark reject the same text.
        auto q = parseDirectoryQuery('}', "GetSQL", kSearch + c.tail);
        ASSERT_TRUE(q) << c.tail;
        // std::get throws if the result holds a different query kind, so a text read as the wrong
        // shape fails the test instead of passing silently.
        auto& s = std::get<SearchQuery>(*q);
        EXPECT_EQ(s.prefix, "ab");
        EXPECT_EQ(s.own, "10001");
        EXPECT_EQ(s.onlineOnly, c.online);
        EXPECT_EQ(s.page, c.page);
        EXPECT_EQ(s.id, c.id);
    }
    // An empty search text lists everybody; "%" of the text itself is kept as text.
    auto all = parseDirectoryQuery(
        '}', "GetSQL",
        "SELECT TOP 10 UserTel,UserName,Sex,Address,LoginType,LoginTime,ID FROM UserBase WHERE "
        "(UserTel LIKE '5%%' OR UserName LIKE '5%%') AND UserTel<>'10001' ORDER BY ID");
    ASSERT_TRUE(all);
    // In LIKE '5%%' only the last '%' is the wildcard; the one before it belongs to the search
    // text, so the prefix comes back as "5%".
    EXPECT_EQ(std::get<SearchQuery>(*all).prefix, "5%");
}

TEST(QueryShapes, ReadsProfileShapesAndTheirValues) {
    auto view = parseDirectoryQuery('}', "GetSQL", kView);
    ASSERT_TRUE(view);
    EXPECT_EQ(std::get<ViewProfileQuery>(*view).account, "10002");
    // The own-profile shape carries UserPWD and is accepted only under the '{' mark; the same text
    // under '}' is in the refusal list.
    auto own = parseDirectoryQuery('{', "GetSQL", kOwn);
    ASSERT_TRUE(own);
    EXPECT_EQ(std::get<ReadOwnQuery>(*own).account, "10001");
    auto up = parseDirectoryQuery('{', "PutSQL", update("secret"));
    ASSERT_TRUE(up);
    const auto& u = std::get<UpdateOwnQuery>(*up);
    EXPECT_EQ(u.account, "10001");
    EXPECT_EQ(u.fields.nickname, "小张");
    EXPECT_EQ(u.fields.realName, "张三");
    EXPECT_EQ(u.fields.sex, "女");
    EXPECT_TRUE(u.fields.isPublic);
    EXPECT_EQ(u.password, "secret");
    // The kKeepPassword constant passes through the update unchanged as the password value, so the
    // caller can tell it apart from a real new password.
    auto keep = parseDirectoryQuery('{', "PutSQL", update(std::string(kKeepPassword)));
    ASSERT_TRUE(keep);
    EXPECT_EQ(std::get<UpdateOwnQuery>(*keep).password, kKeepPassword);
}

TEST(QueryShapes, RefusesEverythingElse) {
    // 63 single-byte characters used as the real name; the update carrying it is expected to be
    // refused.
    const std::string tooLongName(21 * 3, 'x');
    struct Case {
        const char* why;
        char mark;
        const char* method;
        std::string text;
    } cases[] = {
        {"union", '}', "GetSQL", kSearch + " UNION SELECT UserPWD,1,1,1,1,1,1 FROM UserBase"},
        {"union inside the order", '}', "GetSQL",
         kSearch + " ORDER BY ID UNION SELECT UserPWD,1,1,1,1,1,1 FROM UserBase"},
        {"second statement", '}', "GetSQL", kView + ";DELETE FROM UserBase"},
        {"comment", '}', "GetSQL", kSearch + " ORDER BY ID--"},
        {"comment in a value", '}', "GetSQL",
         "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,InNetTime FROM UserBase "
         "WHERE UserTel='1'--'"},
        {"unknown column", '}', "GetSQL",
         "SELECT UserTel,UserPWD,RealName,PhoneTel,Sex,Address,bPublic,InNetTime FROM UserBase "
         "WHERE UserTel='10002'"},
        {"other table", '}', "GetSQL",
         "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,InNetTime FROM Friendship "
         "WHERE UserTel='10002'"},
        {"quote breaking out", '}', "GetSQL",
         "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,InNetTime FROM UserBase "
         "WHERE UserTel='1' OR '1'='1'"},
        {"two different search texts", '}', "GetSQL",
         "SELECT TOP 10 UserTel,UserName,Sex,Address,LoginType,LoginTime,ID FROM UserBase WHERE "
         "(UserTel LIKE 'a%' OR UserName LIKE 'b%') AND UserTel<>'10001' ORDER BY ID"},
        {"page of twenty", '}', "GetSQL",
         "SELECT TOP 20 UserTel,UserName,Sex,Address,LoginType,LoginTime,ID FROM UserBase WHERE "
         "(UserTel LIKE 'a%' OR UserName LIKE 'a%') AND UserTel<>'10001' ORDER BY ID"},
        {"id not a number", '}', "GetSQL", kSearch + " AND ID>1 OR 1=1 ORDER BY ID"},
        {"account not a number", '}', "GetSQL",
         "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,InNetTime FROM UserBase "
         "WHERE UserTel='abc'"},
        {"overlong field", '{', "PutSQL", update("pw", tooLongName)},
        {"empty password", '{', "PutSQL", update("")},
        {"control character", '{', "PutSQL", update("a\tb")},
        {"own profile with the search mark", '}', "GetSQL", kOwn},
        {"view with the own mark", '{', "GetSQL", kView},
        {"update through GetSQL", '{', "GetSQL", update("pw")},
        {"search through PutSQL", '}', "PutSQL", kSearch + " ORDER BY ID"},
        {"lower case", '}', "GetSQL", "select" + kView.substr(6)},
        {"empty", '}', "GetSQL", ""},
    };
    // Every case must yield an empty result; the streamed reason names the failing case.
    for (const Case& c : cases)
        EXPECT_FALSE(parseDirectoryQuery(c.mark, c.method, c.text)) << c.why;
}

TEST(QueryShapes, ReadsRegistrationRecords) {
    // A registration record is seven '*'-separated fields in this order: nickname, real name,
    // password, phone, address, public flag, sex.
    auto r = parseRegistration("小李*李四*pw1*0101*上海*Y*男");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fields.nickname, "小李");
    EXPECT_EQ(r->fields.realName, "李四");
    EXPECT_EQ(r->password, "pw1");
    EXPECT_EQ(r->fields.phone, "0101");
    EXPECT_EQ(r->fields.address, "上海");
    EXPECT_TRUE(r->fields.isPublic);
    EXPECT_EQ(r->fields.sex, "男");
    // Refused in turn: only six fields, a trailing '*' that adds an eighth, an empty real name, a
    // public flag other than Y or N, a sex other than the two accepted, a quote in the address,
    // and a 12-digit phone.
    for (const char* bad : {"a*b*c*d*e*Y", "a*b*c*d*e*Y*男*", "a**c*d*e*N*女", "a*b*c*d*e*X*男",
                            "a*b*c*d*e*Y*人", "a*b*c*d*e'*Y*男", "a*b*c*123456789012*e*Y*男"})
        EXPECT_FALSE(parseRegistration(bad)) << bad;
}
