// The directory and registration workers against a real zevi-server with
// its web service on loopback ports: registering, logging in with the new
// number, searching page by page, profiles and the own profile.
#include <clientcore/directory/DirectoryWorker.h>
#include <clientcore/directory/RegistrationWorker.h>
#include <clientcore/session/ClientSession.h>
#include <gtest/gtest.h>
#include <zeviserver/EmbeddedServer.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Upper bound in milliseconds for every wait on the server or on a worker signal.
constexpr int kWait = 10000;

// The workers signal from their own threads, possibly before a spy's wait()
// would start listening: wait for the count instead.
bool arrived(const QSignalSpy& spy) {
    // qWaitFor keeps processing events while it polls, so queued signals are delivered and
    // counted.
    return QTest::qWaitFor([&] { return spy.count() > 0; }, kWait);
}

// Each test gets its own embedded server. Port 0 lets the system choose the ports, which are read
// back after start.
class DirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        zeviserver::ServerOptions options;
        options.port = 0;
        options.httpPort = 0;
        // Fast hashing keeps logins quick. The registration limit is high enough for the several
        // registrations one test makes.
        options.fastPasswordHashing = true;
        options.registrationsPerMinute = 100;
        server = std::make_unique<zeviserver::EmbeddedServer>(options);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        // The ports are known only after start succeeds, so settings are filled in here, not
        // before.
        settings.set("server/port", QString::number(server->port()));
        settings.set("server/tls", "0");  // the plain port
        settings.set("web/serviceUrl",
                     QString("http://127.0.0.1:%1/VovuZorive.asmx").arg(server->httpPort()));
        settings.set("timing/loginCompletedDelayMs", "10");
        settings.set("timing/exitDelayMs", "10");
        // The service is built from settings only after the service URL is set, and the worker
        // keeps a reference to it.
        service =
            std::make_unique<CallgateService>(settings.serviceUrl(), settings.serviceNamespace());
        worker = std::make_unique<DirectoryWorker>(*service, settings.serviceAccount(),
                                                   settings.servicePassword());
    }

    // Each account gets its own copy of settings with separate data and program folders, so
    // sessions never share files. Returns null when the server refuses the login or the wait runs
    // out.
    std::unique_ptr<ClientSession> login(const QString& account, const QString& password) {
        ClientSettings s = settings;
        s.set("paths/data", dir.filePath(account + "/data"));
        s.set("paths/program", dir.filePath(account + "/prog"));
        auto session = std::make_unique<ClientSession>(s);
        QSignalSpy refused(session.get(), &ClientSession::quitRequested);
        session->start();
        session->submitLogin({}, account, password);
        (void)QTest::qWaitFor(
            [&] { return session->state() == SessionState::Online || refused.count() > 0; }, kWait);
        const bool online = session->state() == SessionState::Online;
        return online ? std::move(session) : nullptr;
    }
    // Waits until the server no longer reports the account online, so a later login with it starts
    // from an offline account.
    void logOut(std::unique_ptr<ClientSession>& session, const QString& account) {
        session->exit();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !server->isOnline(account.toStdString()); }, kWait));
        session.reset();
    }
    // The "no answer" list makes a comparison fail visibly instead of matching an empty result.
    QStringList search(const QString& text, int condition, SearchPage page, const QString& own) {
        QSignalSpy answered(worker.get(), &DirectoryWorker::searchAnswered);
        worker->search(text, condition, page, own);
        if (!arrived(answered)) return {"no answer"};
        QStringList numbers;
        // The first emitted signal's first argument holds the entries, in the order the service
        // returned them.
        for (const DirectoryEntry& e : answered[0][0].value<QList<DirectoryEntry>>())
            numbers.append(e.number);
        return numbers;
    }
    std::optional<ProfileView> view(const QString& account) {
        QSignalSpy answered(worker.get(), &DirectoryWorker::profileAnswered);
        // The tag 7 is echoed back as the signal's first argument and checked below.
        worker->viewProfile(account, 7);
        if (!arrived(answered)) return std::nullopt;
        EXPECT_EQ(answered[0][0].toInt(), 7);
        return answered[0][1].value<ProfileView>();
    }
    std::optional<ProfileView> readOwn(const QString& account) {
        QSignalSpy answered(worker.get(), &DirectoryWorker::ownProfileAnswered);
        worker->readOwnProfile(account);
        if (!arrived(answered)) return std::nullopt;
        return answered[0][0].value<ProfileView>();
    }
    bool save(const QString& account, const ProfileInput& in) {
        QSignalSpy saved(worker.get(), &DirectoryWorker::profileSaved);
        // saveOwnProfile returns false only when the input is refused before sending. The signal's
        // flag reports whether the service saved it.
        EXPECT_TRUE(worker->saveOwnProfile(account, in));
        return arrived(saved) && saved[0][0].toBool();
    }

    // Members are destroyed in reverse order, so the worker goes before the service it references,
    // and that before the server.
    QTemporaryDir dir;
    ClientSettings settings;
    std::unique_ptr<zeviserver::EmbeddedServer> server;
    std::unique_ptr<CallgateService> service;
    std::unique_ptr<DirectoryWorker> worker;
};

}  // namespace

TEST_F(DirectoryTest, RegistersThenLogsInWithTheNewNumber) {
    RegistrationWorker registration(*service, settings.serviceAccount(),
                                    settings.servicePassword());
    QSignalSpy done(&registration, &RegistrationWorker::registered);
    QSignalSpy failed(&registration, &RegistrationWorker::failed);
    // The empty real name fails cleaning, so submit returns false at once and nothing is sent.
    EXPECT_FALSE(registration.submit({"新人", "", "1", "x", "pw", 0, true}));  // empty name
    // Stars and quotes are removed, giving the nickname "新人" and the password "secret" that the
    // login below uses.
    ASSERT_TRUE(registration.submit({"新*人", "张三", "010", "北*京", "s'ecret", 0, true}));
    ASSERT_TRUE(arrived(done));
    EXPECT_EQ(failed.count(), 0);
    // The registered signal carries the new number, then the cleaned nickname.
    const QString number = done[0][0].toString();
    EXPECT_EQ(done[0][1].toString(), "新人");
    EXPECT_EQ(RegistrationWorker::successText(number, "新人"),
              QString("注册号:%1,匿名:新人\n请妥善保管").arg(number));
    auto session = login(number, "secret");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->nickname(), "新人");

    // A service that refuses (wrong service password) is a failure.
    RegistrationWorker wrong(*service, settings.serviceAccount(), "nope");
    QSignalSpy wrongFailed(&wrong, &RegistrationWorker::failed);
    // Submission passes the local checks, but the service refuses the wrong service password and
    // failed is emitted.
    ASSERT_TRUE(wrong.submit({"a", "b", "c", "d", "e", 1, false}));
    EXPECT_TRUE(arrived(wrongFailed));
}

TEST_F(DirectoryTest, SearchesPagesForwardAndBackWithBothConditions) {
    QStringList all;
    // The accounts are created in order, so "all" lists them by ascending ID, which is the order
    // search pages follow.
    for (int k = 0; k < 45; ++k)
        all.append(
            QString::fromStdString(server->createAccountNextFree("pw", "q" + std::to_string(k))));
    // "o'brien" keeps its quote in the stored nickname, so the cleaned pattern 'ob%' does not
    // match it.
    server->createAccountNextFree("pw", "o'brien");
    const QString obrien = QString::fromStdString(server->createAccountNextFree("pw", "obrien"));
    const QString own = all[0];
    auto me = login(own, "pw");
    ASSERT_TRUE(me);
    auto friendOnline = login(all[30], "pw");
    ASSERT_TRUE(friendOnline);

    // The asker all[0] is excluded, so the first page of ten starts at all[1]. Each next page
    // continues above the last ID shown.
    EXPECT_EQ(search("q", 1, SearchPage::First, own), all.mid(1, 10));
    EXPECT_EQ(search("q", 1, SearchPage::Next, own), all.mid(11, 10));
    EXPECT_EQ(search("q", 1, SearchPage::Next, own), all.mid(21, 10));
    EXPECT_EQ(search("q", 1, SearchPage::Next, own), all.mid(31, 10));
    // Back: the ten lowest IDs below the first row shown, not the page before.
    EXPECT_EQ(search("q", 1, SearchPage::Previous, own), all.mid(1, 10));
    // Online only: the one other account logged in (the asker is never listed).
    EXPECT_EQ(search("q", 0, SearchPage::First, own), QStringList{all[30]});
    // No condition selected: nothing is asked.
    worker->search("q", -1, SearchPage::First, own);
    // Condition −1 is neither online nor all, so no request is queued.
    EXPECT_EQ(worker->waiting(), 0u);
    // A quote in the text is dropped before the search.
    EXPECT_EQ(search("o'b", 1, SearchPage::First, own), QStringList{obrien});
}

TEST_F(DirectoryTest, ShowsPublicAndPrivateProfilesAndSavesTheOwnOne) {
    RegistrationWorker registration(*service, settings.serviceAccount(),
                                    settings.servicePassword());
    QSignalSpy done(&registration, &RegistrationWorker::registered);
    ASSERT_TRUE(registration.submit({"公开", "张三", "111", "甲地", "pw1", 0, true}));
    ASSERT_TRUE(registration.submit({"私人", "李四", "222", "乙地", "pw2", 1, false}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, kWait));
    // The first answer belongs to the public account and the second to the private one.
    const QString open = done[0][0].toString(), secret = done[1][0].toString();

    auto a = view(open);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->realName, "张三");
    EXPECT_EQ(a->phone, "111");
    auto b = view(secret);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->nickname, "私人");
    EXPECT_EQ(b->realName, "私秘");
    EXPECT_EQ(b->phone, "私秘");
    EXPECT_EQ(b->sexIndex, 1);

    auto session = login(secret, "pw2");
    ASSERT_TRUE(session);
    auto own = readOwn(secret);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->realName, "李四");  // the real texts for the owner
    EXPECT_FALSE(own->isPublic);
    // The owner gets back the stored password text, not the one typed at registration.
    EXPECT_NE(own->password, "pw2");

    // Saved untouched: the password is kept.
    ProfileInput edit{"改名", own->realName, own->phone, "丙地", own->password, 1, true};
    ASSERT_TRUE(save(secret, edit));
    EXPECT_EQ(view(secret)->realName, "李四");  // public now
    EXPECT_EQ(readOwn(secret)->nickname, "改名");
    // Logging out and back in with pw2 shows the first save left the password alone.
    logOut(session, secret);
    session = login(secret, "pw2");
    ASSERT_TRUE(session);
    // Saved with a typed password: it changes.
    edit.password = "pw3";
    ASSERT_TRUE(save(secret, edit));
    logOut(session, secret);
    // After the second save, only the new password is accepted.
    EXPECT_FALSE(login(secret, "pw2"));
    EXPECT_TRUE(login(secret, "pw3"));
    // An empty address is refused before anything is sent.
    edit.address = "  ";
    EXPECT_FALSE(worker->saveOwnProfile(secret, edit));
}
