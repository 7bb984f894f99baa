// The diagnostic log: its switches, and that nothing secret reaches it.
#include <clientcore/common/Diagnostics.h>
#include <clientcore/session/ClientSession.h>
#include <clientcore/session/StartOptions.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>

#include "FakeLink.h"
#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Every log line of the process while it is alive, as "category: text".
class LogCapture {
public:
    // The lines and the mutex are static because a Qt message handler is a plain function with no
    // object. Creating the capture clears the lines captured earlier.
    LogCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        // Restores the previous handler and turns verbose and message-text logging back off, so
        // later tests start quiet.
        qInstallMessageHandler(previous_);
        diagnostics::setVerbose(false);
        diagnostics::setMessageTextLogged(false);
    }
    QStringList taken() {
        std::lock_guard lock(mutex());
        return lines();
    }
    bool contains(const QString& text) {
        for (const QString& l : taken())
            if (l.contains(text)) return true;
        return false;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        std::lock_guard lock(mutex());
        // Each line is prefixed with its category name, or with nothing when the category is null.
        lines() << QString::fromLatin1(context.category ? context.category : "") +
                       QStringLiteral(": ") + text;
    }
    QtMessageHandler previous_ = nullptr;
};

// The six category accessors, checked together by the verbose test.
const QLoggingCategory& (*const kAreas[])() = {lcSession, lcLink, lcChats, lcMedia, lcFiles, lcUi};

// Builds an OnKUMsg event whose body is written as bytes in last place; the other fields are fixed
// values.
XVarArray message(const char* from, const std::string& body) {
    XVarArray a;
    a.WriteStr(from);
    a.WriteStr("nick");
    a.WriteInt(1);
    a.WriteInt(0);
    a.WriteInt(0);
    a.WriteStr("");
    a.WriteBytes(body.data(), static_cast<int>(body.size()));
    return a;
}

}  // namespace

TEST(Diagnostics, VerboseFlagOrSettingTurnsOnEveryArea) {
    LogCapture capture;
    struct Case {
        QStringList args;
        const char* setting;
        bool verbose;
    };
    // Verbose is on when either the --verbose flag (even followed by "123") or the setting "1"
    // asks for it. The last case is quiet again, so switching also turns the areas off. Warnings
    // stay on throughout.
    for (const Case& c :
         {Case{{}, "0", false}, Case{{"--verbose", "123"}, "0", true}, Case{{}, "1", true},
          Case{{"--verbose"}, "1", true}, Case{{}, "0", false}}) {
        StartOptions options;
        QString error;
        ASSERT_TRUE(StartOptions::parse(c.args, &options, &error)) << error.toStdString();
        ClientSettings settings;
        settings.set("debug/verbose", c.setting);
        options.applyDiagnostics(settings);
        for (auto area : kAreas) {
            EXPECT_EQ(area().isDebugEnabled(), c.verbose) << area().categoryName();
            EXPECT_EQ(area().isInfoEnabled(), c.verbose) << area().categoryName();
            EXPECT_TRUE(area().isWarningEnabled()) << area().categoryName();
        }
    }
    // Switching areas on and off writes no "zevi." line itself.
    EXPECT_FALSE(capture.contains("zevi."));  // switching writes nothing itself
}

TEST(Diagnostics, PasswordsAndMessageTextsNeverReachTheLog) {
    LogCapture capture;
    diagnostics::setVerbose(true);
    QTemporaryDir dir;
    ClientSettings settings;
    settings.set("paths/data", dir.filePath("data"));
    settings.set("timing/recoveryWaitMs", "10");
    settings.set("timing/reconnectMs", "10");
    settings.set("timing/loginCompletedDelayMs", "10");
    auto server = std::make_shared<FakeServer>();
    ClientSession session(settings, [server] { return std::make_unique<FakeLink>(server); });
    session.start();
    // The password given at login must not appear in any captured line, not even after the lost
    // connection below makes the session log in again with it.
    session.submitLogin({}, "10001", "Pw-s3cret");
    auto waitCalls = [&](const char* name, std::size_t n) {
        return QTest::qWaitFor([&] { return server->callsOf(name).size() >= n; }, 5000);
    };
    ASSERT_TRUE(waitCalls("LoginKU", 1));
    XVarArray me;
    me.WriteStr("10001");
    me.WriteStr("me");
    me.WriteInt(1);
    me.WriteInt(1);
    me.WriteStr("");
    me.WriteInt(2);
    server->fire("OnKUUp", me);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.state() == SessionState::Online; }, 5000));
    // A lost connection logs in again with the kept password.
    server->loseConnection();
    ASSERT_TRUE(waitCalls("LoginKU", 2));
    server->fire("OnKUUp", me);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.state() == SessionState::Online; }, 5000));

    QSignalSpy lines(&session, &ClientSession::chatLine);
    const quint64 admin = session.friends()->findAccount(adminAccount())->id;
    // One incoming and one outgoing private text go through the session, and both must stay out of
    // the log.
    server->fire("OnKUMsg", message("1000", "incoming-private-words"));
    ASSERT_TRUE(lines.wait(5000));
    ASSERT_EQ(session.send(admin, {{false, "outgoing-private-words"}}), SendResult::Sent);
    ASSERT_TRUE(waitCalls("KUMsg", 1));

    // The log told what happened, in its areas, and nothing secret.
    for (const char* area : {"zevi.session: ", "zevi.link: ", "zevi.chats: "})
        EXPECT_TRUE(capture.contains(area)) << area;
    // The log names the account it logs in as, in quotes.
    EXPECT_TRUE(capture.contains("logging in as \"10001\""));
    for (const char* secret : {"Pw-s3cret", "incoming-private-words", "outgoing-private-words"})
        EXPECT_FALSE(capture.contains(secret)) << secret;

    // Message texts appear only when the debug setting asks for them.
    diagnostics::setMessageTextLogged(true);
    server->fire("OnKUMsg", message("1000", "shown-on-request"));
    // Three chat lines by now: the first incoming, the own outgoing and this one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.count() == 3; }, 5000));
    EXPECT_TRUE(capture.contains("shown-on-request"));
    // Turning on message texts still keeps the password out of the log.
    EXPECT_FALSE(capture.contains("Pw-s3cret"));
}
