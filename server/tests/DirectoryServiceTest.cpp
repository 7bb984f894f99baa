// The web service of a real zevi-server on loopback, called the way the
// client calls it (through Callgate with a packed parameter block), and the
// directory service alone where an address other than loopback is needed.
#include <callgate/callgate.h>
#include <gtest/gtest.h>
#include <platform/Gbk.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "DirectoryService.h"
#include "QueryShapes.h"
#include "WireClient.h"
#include "zeviserver/EmbeddedServer.h"
#include "zeviserver/PasswordHasher.h"
#include "zeviserver/Store.h"

using namespace zeviserver;
namespace fs = std::filesystem;

namespace {

const char* const kNs = "http://zevi.example/";
// Column 6 of a search row is ID and column 5 is LoginTime. The paging and online checks below
// index them by these positions.
const std::string kSearchHead =
    "SELECT TOP 10 UserTel,UserName,Sex,Address,LoginType,LoginTime,ID FROM UserBase WHERE ";
const std::string kOwnHead =
    "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,UserPWD,InNetTime FROM "
    "UserBase WHERE UserTel='";
const std::string kViewHead =
    "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,InNetTime FROM UserBase WHERE "
    "UserTel='";

// Builds the 491-byte parameter block that the service reads. Byte 0 holds the mark that picks the
// kind of request. Bytes 1 to 19 hold the service account and bytes 21 to 39 its password, each
// cut to 19 bytes so a zero byte follows. The GBK text starts at byte 41, so 449 bytes end at byte
// 489 and byte 490 stays zero.
std::vector<std::uint8_t> block(char mark, const std::string& textUtf8,
                                const std::string& account = "zevisvc",
                                const std::string& password = "zv42") {
    std::vector<std::uint8_t> b(491, 0);
    b[0] = static_cast<std::uint8_t>(mark);
    std::memcpy(b.data() + 1, account.data(), std::min<std::size_t>(account.size(), 19));
    std::memcpy(b.data() + 21, password.data(), std::min<std::size_t>(password.size(), 19));
    std::string gbk = platform::gbk::cut(platform::gbk::fromUtf8(textUtf8), 449);
    std::memcpy(b.data() + 41, gbk.data(), gbk.size());
    return b;
}

// Rebuilds the client's search: a prefix match on number or nickname, without the asker, and
// optionally online only. The paging clause goes before ORDER BY. For example,
// search("p","X",false," AND ID>7") ends with "UserTel<>'X' AND ID>7 ORDER BY ID".
std::string search(const std::string& text, const std::string& own, bool online,
                   const std::string& page = "") {
    return kSearchHead + "(UserTel LIKE '" + text + "%' OR UserName LIKE '" + text +
           "%') AND UserTel<>'" + own + "'" + (online ? " AND LoginTime IS NOT NULL" : "") + page +
           " ORDER BY ID";
}

// Builds the client's profile save. Only the address and password vary, so the crafted test can
// pass a 51-character address and the profile test can pass either kKeepPassword or a new
// password.
std::string update(const std::string& own, const std::string& password,
                   const std::string& address = "北京") {
    return "UPDATE UserBase SET UserName='新名',RealName='王五',PhoneTel='139',Sex='女',Address='" +
           address + "',bPublic='N',UserPWD='" + password + "' WHERE UserTel='" + own + "'";
}

// Holds the outcome of one service call with its GBK text turned into UTF-8. rows is filled only
// for a record set, and plain carries a single answer such as PutSQL's "1".
struct Answer {
    bool handle = false;  // the call came back
    bool dataSet = false;
    std::vector<std::vector<std::string>> rows;  // UTF-8
    std::string plain;                           // UTF-8, first text of the result
};

// Runs a real server on ports the system picks, with fast hashing and a file store in a random
// temp folder. TearDown stops the server before it removes that folder.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        files =
            fs::temp_directory_path() / ("zevi-files-" + std::to_string(std::random_device{}()));
        ServerOptions o;
        o.port = 0;
        o.httpPort = 0;
        o.fastPasswordHashing = true;
        // This limit of four registrations per minute is what
        // RegistrationsAreHeldAtTheLimitPerAddress counts against.
        o.registrationsPerMinute = 4;
        o.fileStoreRoot = files.string();
        server = std::make_unique<EmbeddedServer>(o);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        // The URL uses the HTTP port the server actually bound, since httpPort 0 asks the system
        // for any free one.
        url = "http://127.0.0.1:" + std::to_string(server->httpPort()) + "/VovuZorive.asmx";
    }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        fs::remove_all(files, ec);
    }

    // When Run_MiService gives no handle, the Answer stays all false and empty. A failed call and
    // a refused query therefore look the same to the tests that expect empty results.
    Answer call(const std::string& method, const std::vector<std::uint8_t>& b) {
        Answer a;
        auto h = callgate::Run_MiService(url, kNs, method, b.data(), b.size());
        if (!h) return a;
        a.handle = true;
        int count = callgate::Get_ReturnCount(h, &a.dataSet);
        // Rows are read only for a record set. Each value is converted from GBK before it is
        // compared with the UTF-8 literals.
        for (int k = 0; a.dataSet && k < count; ++k) {
            soapline::StringArray row;
            callgate::Get_PostOneRecord(h, k, &row);
            for (auto& v : row) v = platform::gbk::toUtf8(v);
            a.rows.push_back(row);
        }
        // plain takes the first value of the first result, and only when there is one.
        if (auto* r = callgate::Get_PostResult(h); r && r->count > 0 && !r->values[0].empty())
            a.plain = platform::gbk::toUtf8(r->values[0][0]);
        callgate::Close_Service(h);
        return a;
    }
    Answer get(char mark, const std::string& text) { return call("GetSQL", block(mark, text)); }

    std::vector<std::string> numbers(const Answer& a) {
        std::vector<std::string> out;
        for (const auto& r : a.rows) out.push_back(r[0]);
        return out;
    }
    // The seven '*'-separated fields are nickname, real name, password, phone, address, public
    // flag and sex. The new number is the first column of the first row, and refusal gives an
    // empty string.
    std::string registerOne(const std::string& nick, const std::string& pw = "pw") {
        auto a = get('n', nick + "*真名*" + pw + "*123*某地*N*男");
        return a.rows.empty() ? std::string() : a.rows[0][0];
    }

    // Returns null when opening or logging in fails, so tests can assert on the pointer alone.
    std::unique_ptr<test::WireClient> loggedIn(const std::string& number, const std::string& pw) {
        auto c = std::make_unique<test::WireClient>(server->port());
        if (!c->open() || !c->login(number, pw)) return nullptr;
        return c;
    }
    // Closes the session and waits until the server has logged it out.
    void logOut(std::unique_ptr<test::WireClient> session, const std::string& number) {
        // Destroying the client closes its connection. The server notices this asynchronously,
        // hence the polling for up to five seconds.
        session.reset();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server->isOnline(number) && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_FALSE(server->isOnline(number));
    }

    fs::path files;
    std::unique_ptr<EmbeddedServer> server;
    std::string url;
};

}  // namespace

// The typed password never comes back; its column holds kKeepPassword instead. The login afterward
// shows that the typed password was stored.
TEST_F(ServiceFixture, RegistersAnAccountThatLogsInWithoutReturningThePassword) {
    auto a = get('n', "小王*王小二*s3cret*010*北京*Y*男");
    ASSERT_TRUE(a.dataSet);
    ASSERT_EQ(a.rows.size(), 1u);
    const std::string number = a.rows[0][0];
    EXPECT_EQ(a.rows[0][1], "小王");
    EXPECT_NE(a.rows[0][2], "s3cret");
    EXPECT_EQ(a.rows[0][2], kKeepPassword);
    test::WireClient c(server->port());
    ASSERT_TRUE(c.open());
    EXPECT_TRUE(c.login(number, "s3cret"));
}

TEST_F(ServiceFixture, SearchesPageByPageWithBothConditions) {
    // 35 users named "p…", every third one online; the asker is one of them.
    std::vector<std::string> all;
    for (int k = 0; k < 35; ++k) {
        // The paging expectations rely on accounts created in order getting rising IDs, so all[k]
        // is the k-th match by ID.
        all.push_back(server->createAccountNextFree("pw", "p" + std::to_string(k)));
        ASSERT_FALSE(all.back().empty());
    }
    // This one account does not start with "p", so the prefix filter has something to leave out.
    server->createAccountNextFree("pw", "other");
    std::vector<std::unique_ptr<test::WireClient>> online;
    // k takes 0, 3, … 33, which puts twelve accounts online, the asker all[0] among them.
    for (int k = 0; k < 35; k += 3) {
        online.push_back(std::make_unique<test::WireClient>(server->port()));
        ASSERT_TRUE(online.back()->open());
        ASSERT_TRUE(online.back()->login(all[k], "pw"));
    }
    const std::string own = all[0];
    auto first = get('}', search("p", own, false));
    ASSERT_TRUE(first.dataSet);
    ASSERT_EQ(first.rows.size(), 10u);
    // The asker all[0] is left out, so the first page is all[1] through all[10].
    EXPECT_EQ(numbers(first), std::vector<std::string>(all.begin() + 1, all.begin() + 11));
    // Three pages forward by the last ID shown.
    Answer page = first;
    for (int n = 1; n <= 3; ++n) {
        // Each page continues after the ID in column 6 of the previous page's last row.
        page = get('}', search("p", own, false, " AND ID>" + page.rows.back()[6]));
        ASSERT_TRUE(page.dataSet);
        // Page n holds all[1+10n] onward. For n = 3 the end is capped at 35, giving all[31..34],
        // four rows.
        std::size_t from = 1 + 10 * n, to = std::min<std::size_t>(from + 10, 35);
        EXPECT_EQ(numbers(page), std::vector<std::string>(all.begin() + from, all.begin() + to))
            << "page " << n;
    }
    // Back from the fourth page: the ten lowest IDs below its first row.
    auto back = get('}', search("p", own, false, " AND ID<" + page.rows.front()[6]));
    // From page four the ten lowest IDs below all[31] are all[1..10], the same rows as the first
    // page.
    EXPECT_EQ(numbers(back), std::vector<std::string>(all.begin() + 1, all.begin() + 11));
    // Online only: every third account, without the asker.
    auto on = get('}', search("p", own, true));
    std::vector<std::string> expected;
    // Starting at 3 skips the asker. The steps 3, 6 … 30 give exactly ten accounts, filling one
    // page.
    for (int k = 3; k < 35 && expected.size() < 10; k += 3) expected.push_back(all[k]);
    EXPECT_EQ(numbers(on), expected);
    // LoginTime, column 5, is set for every account that is online.
    for (const auto& r : on.rows) EXPECT_NE(r[5], "NULL");
    // A number prefix, and a text that matches nobody: an empty dataset.
    auto byNumber = get('}', search(all[12], own, false));
    EXPECT_EQ(numbers(byNumber), std::vector<std::string>{all[12]});
    auto none = get('}', search("zz", own, false));
    // A search with no match still returns a record set, only an empty one, instead of a failed
    // call.
    EXPECT_TRUE(none.dataSet);
    EXPECT_TRUE(none.rows.empty());
}

TEST_F(ServiceFixture, PrivateProfilesLeaveWithoutNameAndTelephone) {
    auto open = get('n', "公开*张三*pw*111*甲地*Y*男");
    auto secret = get('n', "私人*李四*pw*222*乙地*N*女");
    ASSERT_EQ(open.rows.size(), 1u);
    ASSERT_EQ(secret.rows.size(), 1u);
    auto a = get('}', kViewHead + open.rows[0][0] + "'");
    ASSERT_EQ(a.rows.size(), 1u);
    // All eight view columns come back for a public profile, with the registration's fields in
    // their column order.
    EXPECT_EQ(a.rows[0], (std::vector<std::string>{open.rows[0][0], "公开", "张三", "111", "男",
                                                   "甲地", "Y", "0"}));
    auto b = get('}', kViewHead + secret.rows[0][0] + "'");
    ASSERT_EQ(b.rows.size(), 1u);
    EXPECT_EQ(b.rows[0][1], "私人");
    // For a private profile the real name and phone come back blank, while the nickname and public
    // flag are still given.
    EXPECT_EQ(b.rows[0][2], "");
    EXPECT_EQ(b.rows[0][3], "");
    EXPECT_EQ(b.rows[0][6], "N");
}

TEST_F(ServiceFixture, OwnProfileIsReadAndSavedOnlyFromItsSession) {
    const std::string me = registerOne("我", "first");
    ASSERT_FALSE(me.empty());
    // Not logged in: nothing is read and nothing changes.
    EXPECT_TRUE(get('{', kOwnHead + me + "'").rows.empty());
    // Without a session the save answers empty instead of "1", and the password login below shows
    // that nothing changed.
    EXPECT_EQ(call("PutSQL", block('{', update(me, "evil"))).plain, "");
    auto session = loggedIn(me, "first");
    ASSERT_TRUE(session);

    auto own = get('{', kOwnHead + me + "'");
    ASSERT_EQ(own.rows.size(), 1u);
    EXPECT_EQ(own.rows[0][1], "我");
    EXPECT_EQ(own.rows[0][2], "真名");
    EXPECT_EQ(own.rows[0][7], kKeepPassword);  // never the password or its hash

    // Saved with the placeholder: the profile changes, the password stays.
    EXPECT_EQ(call("PutSQL", block('{', update(me, std::string(kKeepPassword)))).plain, "1");
    // The save took effect: nickname 新名, address 北京 (the default in update), and public flag N.
    auto saved = get('{', kOwnHead + me + "'");
    ASSERT_EQ(saved.rows.size(), 1u);
    EXPECT_EQ(saved.rows[0][1], "新名");
    EXPECT_EQ(saved.rows[0][5], "北京");
    EXPECT_EQ(saved.rows[0][6], "N");
    // logOut waits until the server shows the account offline before the next login is tried.
    logOut(std::move(session), me);
    session = loggedIn(me, "first");
    ASSERT_TRUE(session) << "the untouched password was kept";

    // Saved with a typed password: it changes.
    EXPECT_EQ(call("PutSQL", block('{', update(me, "second"))).plain, "1");
    logOut(std::move(session), me);
    // After the save the old password is refused and the new one works.
    EXPECT_FALSE(loggedIn(me, "first"));
    EXPECT_TRUE(loggedIn(me, "second"));
}

TEST_F(ServiceFixture, CraftedQueriesAreAnsweredEmptyAndChangeNothing) {
    const std::string me = registerOne("me");
    const std::string other = registerOne("other");
    test::WireClient c(server->port());
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.login(me, "pw"));
    const auto before = server->listAccounts();
    // The crafted texts are: a UNION appended, a statement stacked after the quote, a comment
    // after the quote, the password column requested, a bare DELETE, and a save with a
    // 51-character address.
    const std::string crafted[] = {
        search("p", me, false) + " UNION SELECT UserPWD,1,1,1,1,1,1 FROM UserBase",
        kViewHead + other + "';DELETE FROM UserBase;--",
        kViewHead + other + "'--",
        "SELECT UserTel,UserPWD FROM UserBase WHERE UserTel='" + other + "'",
        "DELETE FROM UserBase",
        update(me, "pw", std::string(51, 'a')),
    };
    for (const std::string& text : crafted) {
        // Every text is sent with both marks and to both methods, four calls each.
        for (char mark : {'}', '{'})
            for (const char* method : {"GetSQL", "PutSQL"}) {
                auto a = call(method, block(mark, text));
                EXPECT_TRUE(a.rows.empty()) << text;
                EXPECT_EQ(a.plain, "") << text;
            }
    }
    // Wrong service credentials and wrong marks are refused as well.
    EXPECT_TRUE(call("GetSQL", block('}', search("", me, false), "zevisvc", "nope")).rows.empty());
    // 'x' is not one of the marks used above, and the request is answered empty.
    EXPECT_TRUE(call("GetSQL", block('x', search("", me, false))).rows.empty());
    // Matching account counts and nicknames show that no crafted statement changed the accounts.
    const auto after = server->listAccounts();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(after[k].nicknameUtf8, before[k].nicknameUtf8);
    test::WireClient d(server->port());
    ASSERT_TRUE(d.open());
    // other still logs in with "pw", so its password was not changed either.
    EXPECT_TRUE(d.login(other, "pw"));
}

TEST_F(ServiceFixture, RegistrationsAreHeldAtTheLimitPerAddress) {
    int accepted = 0;
    for (int k = 0; k < 10; ++k)
        if (!registerOne("flood" + std::to_string(k)).empty()) ++accepted;
    // All ten attempts come from loopback within the minute, so only the first four pass the limit
    // set in SetUp.
    EXPECT_EQ(accepted, 4);
    EXPECT_EQ(server->listAccounts().size(), 1u + 4u);  // the administrator and four
}

TEST_F(ServiceFixture, FilesGoToTheAccountsFolderOnlyFromItsSession) {
    const std::string me = registerOne("files");
    const fs::path local = files.string() + "-local.bin";
    std::string data(250, '\0');
    // Multiplying by 7, an odd number, makes all 250 byte values different, including a zero. A
    // shifted or truncated copy therefore cannot match.
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>(k * 7);
    std::ofstream(local, std::ios::binary) << data;
    // The upload handle is closed at once and its result is ignored. The outcome is checked only
    // on disk.
    auto up = [&](const std::string& remote) {
        callgate::Close_Url(
            callgate::OpenUp_UrlFile(url, local.string(), remote, nullptr, nullptr, 100));
    };
    up(me + "/a.bin");  // not logged in yet: refused
    EXPECT_FALSE(fs::exists(files / me / "a.bin"));
    test::WireClient c(server->port());
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.login(me, "pw"));
    up(me + "/a.bin");
    // A path that climbs out with ".." and a path into another account's folder are both refused.
    // The checks that follow find neither file.
    up(me + "/../escape.bin");
    up("1000/admin.bin");
    EXPECT_FALSE(fs::exists(files / "escape.bin"));
    EXPECT_FALSE(fs::exists(files / "1000"));
    const fs::path back = files.string() + "-back.bin";
    // Downloads the uploaded file back so it can be compared byte for byte with what was sent.
    callgate::Close_Url(
        callgate::OpenDown_UrlFile(url, back.string(), me + "/a.bin", nullptr, nullptr, 100));
    std::ifstream in(back, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, data);
    fs::remove(local);
    fs::remove(back);
}

// The session check with an address loopback cannot give: the account's
// messaging session is elsewhere.
TEST(DirectoryService, RefusesTheOwnProfileFromAnotherAddress) {
    Store store("", true);
    ASSERT_TRUE(store.createAccount("20001", "pw", "a"));
    std::vector<std::string> logged;
    DirectoryService service(
        store, [](const std::string&) { return std::optional<uint32_t>(0x0A000005); }, {},
        [&](const std::string& line) { logged.push_back(line); });
    ParamBlock b{'{', "zevisvc", "zv42", platform::gbk::fromUtf8(update("20001", "x"))};
    EXPECT_EQ(service.run("PutSQL", b, "127.0.0.1").kind, ServiceAnswer::Kind::Empty);
    EXPECT_EQ(service.run("PutSQL", b, "10.0.0.5").kind, ServiceAnswer::Kind::Plain);
    b.text = kOwnHead + "20001'";
    EXPECT_EQ(service.run("GetSQL", b, "127.0.0.1").kind, ServiceAnswer::Kind::Empty);
    // The IPv4-mapped IPv6 form of the same address also counts as a match.
    EXPECT_EQ(service.run("GetSQL", b, "::ffff:10.0.0.5").rows.size(), 1u);
    EXPECT_EQ(logged.size(), 2u);
    // The accepted PutSQL really stored the new password "x".
    EXPECT_TRUE(PasswordHasher::verify(store.findUser("20001")->passwordHash, "x"));
}

TEST(DirectoryService, RegistrationLimitOpensAgainAfterAMinute) {
    Store store("", true);
    auto now = std::chrono::steady_clock::time_point{};
    DirectoryOptions options;
    options.registrationsPerMinute = 2;
    // The last argument supplies the clock. Moving now changes time for the service without any
    // sleeping.
    DirectoryService service(
        store, {}, options, [](const std::string&) {}, [&] { return now; });
    ParamBlock b{'n', "zevisvc", "zv42", platform::gbk::fromUtf8("a*b*c*d*e*Y*男")};
    auto rows = [&](const char* address) { return service.run("GetSQL", b, address).rows.size(); };
    EXPECT_EQ(rows("127.0.0.1"), 1u);
    EXPECT_EQ(rows("127.0.0.1"), 1u);
    // A third registration from the same address within the minute is refused, which shows as zero
    // rows.
    EXPECT_EQ(rows("127.0.0.1"), 0u);
    EXPECT_EQ(rows("127.0.0.2"), 1u);  // another address has its own count
    // Sixty-one seconds is past the one-minute window, so the address may register again.
    now += std::chrono::seconds(61);
    EXPECT_EQ(rows("127.0.0.1"), 1u);
}
