// Call control against a stand-in connection: what reaches the server, the
// media engine and the user for offers, answers and hang-ups, and that every
// way a call ends leaves the client free for the next one.
#include <clientcore/calls/CallControl.h>
#include <clientcore/session/ClientSession.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ArgReading.h"
#include "FakeLink.h"
#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Builds an argument array of strings in the given order, optionally ending with one integer. The
// tests use that integer as the accept flag of an answer: texts({...}, 1) accepts and texts({...},
// 0) refuses.
XVarArray texts(std::initializer_list<std::string> values, std::optional<int> flag = {}) {
    XVarArray a;
    for (const auto& v : values) a.WriteStr(v);
    if (flag) a.WriteInt(*flag);
    return a;
}

// Builds an OnKUUp presence event whose nickname is "nick" plus the number, so "31" gives
// "nick31". The question and notice texts below expect that nickname. The remaining fields are
// fixed values.
XVarArray upEvent(const std::string& number) {
    XVarArray a;
    a.WriteStr(number);
    a.WriteStr("nick" + number);
    a.WriteInt(1);
    a.WriteInt(1);
    a.WriteStr("");
    a.WriteInt(0);
    return a;
}

// Records each media call as text so tests can compare exact sequences. Set-ups go to inits, apart
// from the rest, so a test can check both that the media started once and that nothing else
// happened. initMediaNet always reports success.
struct FakeMedia : CallMedia {
    std::vector<std::string> inits;  // set-ups of the media path
    std::vector<std::string> log;    // everything else, in order
    bool initMediaNet(int port, const QString& address) override {
        inits.push_back("init " + std::to_string(port) + " " + address.toStdString());
        return true;
    }
    // An entry reads "ask <kind> <own> <peer>". The tests expect kind 12 for voice and 24 for
    // video, with the own number 10001 before the peer.
    void askMedia(int kind, const QString& own, const QString& peer) override {
        log.push_back("ask " + std::to_string(kind) + " " + own.toStdString() + " " +
                      peer.toStdString());
    }
    void centerNetVideo() override { log.push_back("center"); }
    void showNetVideo() override { log.push_back("show"); }
    void closeMedia() override { log.push_back("close"); }
    void useDevices(const QString&, const QString&, const QString&, bool) override {
        log.push_back("devices");
    }
};

// ask keeps only the latest answer callback, in open, so a test answers with answer(). withdraw
// counts the withdrawals and drops the callback, which lets tests see whether an open question was
// closed.
struct FakePrompts : CallPrompts {
    QStringList questions;
    QStringList notices;
    std::vector<bool> okCancel;
    std::function<void(bool)> open;
    int withdrawn = 0;
    void ask(const QString& text, std::function<void(bool)> answer) override {
        questions << text;
        open = std::move(answer);
    }
    void withdraw() override {
        ++withdrawn;
        open = nullptr;
    }
    void notify(const QString& text, bool oc) override {
        notices << text;
        okCancel.push_back(oc);
    }
    // The callback is taken out of open before it runs, so a new question asked from inside it is
    // kept rather than cleared. If no question is open, the ASSERT fails the test and returns from
    // this helper.
    void answer(bool yes) {
        auto f = std::exchange(open, nullptr);
        ASSERT_TRUE(f);
        f(yes);
    }
};

class CallControlTest : public testing::Test {
protected:
    void SetUp() override {
        settings.set("paths/data", dir.filePath("data"));
        settings.set("paths/program", dir.filePath("prog"));
        settings.set("timing/loginCompletedDelayMs", "10");
        settings.set("timing/exitDelayMs", "10");
        settings.set("timing/callEndWaitMs", "30");
        settings.set("timing/recoveryWaitMs", "30");
        settings.set("media/address", "127.0.0.9");
        settings.set("media/port", "8123");
        settings.set("media/answerTimeoutMs", "150");
        // Every connection the session opens is a new FakeLink on the same shared server, so
        // recorded calls and fired events carry over after a reconnect.
        session = std::make_unique<ClientSession>(
            settings, [s = server] { return std::make_unique<FakeLink>(s); });
        calls = &session->calls();
        calls->attach(&media, &prompts);
        session->start("10001");
        ASSERT_TRUE(waitCalls("LoginKU", 1));
        // The presence event for the own number answers the login and brings the session online.
        // Contacts 31 and 32 are announced only after that, so they become friends with chat ids.
        server->fire("OnKUUp", upEvent("10001"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return session->state() == SessionState::Online; }, 5000));
        for (const char* f : {"31", "32"}) server->fire("OnKUUp", upEvent(f));
        // The wait is on 32, the last of the two events fired, before both chat ids are read.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return session->friends()->findAccount("32").has_value(); }, 5000));
        chat31 = session->friends()->findAccount("31")->id;
        chat32 = session->friends()->findAccount("32")->id;
    }
    // Polls the fake server for up to 5 s until at least count calls of that name have arrived.
    // Because of ">=", calls made earlier in the same test count too.
    bool waitCalls(const std::string& name, std::size_t count) {
        return QTest::qWaitFor([&] { return server->callsOf(name).size() >= count; }, 5000);
    }
    // Fires a media event and waits until the call control has handled it.
    void fire(const std::string& event, XVarArray args) {
        // The spy is created before the event is fired, so a signal emitted at once is not missed.
        // OnMedia waits for callOffered, OnReMedia for callAnswered, and every other event (the
        // hang-ups) for callHungUp.
        std::unique_ptr<QSignalSpy> spy;
        if (event == "OnMedia") {
            spy = std::make_unique<QSignalSpy>(calls, &CallControl::callOffered);
        } else if (event == "OnReMedia") {
            spy = std::make_unique<QSignalSpy>(calls, &CallControl::callAnswered);
        } else {
            spy = std::make_unique<QSignalSpy>(calls, &CallControl::callHungUp);
        }
        QSignalSpy& seen = *spy;
        server->fire(event, std::move(args));
        // If the matching signal does not come within 5 s, the test fails with the event name; the
        // ASSERT returns only from this helper.
        ASSERT_TRUE(seen.wait(5000)) << event;
    }
    void offer(const std::string& from, const std::string& kind) {
        fire("OnMedia", texts({from, "nick" + from, kind}));
    }
    // Own voice call with 31, accepted.
    void talkTo31() {
        // Starts an own voice call, waits for the KUMedia offer, then accepts it with flag 1.
        // Several tests start from the resulting Talking phase.
        calls->pressVoice(chat31);
        ASSERT_TRUE(waitCalls("KUMedia", 1));
        fire("OnReMedia", texts({"31", "nick31", "SOUND"}, 1));
        ASSERT_EQ(calls->phase(), CallControl::Phase::Talking);
    }
    void expectFree() {
        // Checks both the state and the behaviour. After the state checks, a fresh offer from 32
        // must raise a question and must not be refused. That question is left open.
        EXPECT_EQ(calls->phase(), CallControl::Phase::Idle);
        EXPECT_TRUE(calls->peer().isEmpty());
        EXPECT_EQ(calls->voiceText(chat31), CallControl::kVoiceIdle);
        EXPECT_EQ(calls->videoText(chat31), CallControl::kVideoIdle);
        // The next offer is asked about, not refused as busy.
        const auto refusals = server->callsOf("REKUMedia").size();
        const auto questions = prompts.questions.size();
        offer("32", "SOUND");
        EXPECT_EQ(prompts.questions.size(), questions + 1);
        // The 20 ms gives a busy refusal, which would go out without any question, time to reach
        // the server before the counts are compared.
        QTest::qWait(20);
        EXPECT_EQ(server->callsOf("REKUMedia").size(), refusals);
    }

    QTemporaryDir dir;
    ClientSettings settings;
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<ClientSession> session;
    FakeMedia media;
    FakePrompts prompts;
    CallControl* calls = nullptr;
    quint64 chat31 = 0, chat32 = 0;
};

}  // namespace

TEST_F(CallControlTest, MediaStartsOnceAtTheFirstCallWithTheRelaySettings) {
    // Tests that the media set-up runs once, at the first offer, with the configured port and
    // address, and that accepting the call does not repeat it.
    const std::vector<std::string> once{"init 8123 127.0.0.9"};
    // Logged in, no call yet: no device is opened.
    EXPECT_TRUE(media.inits.empty());
    // Before any call, showVideo adds nothing to the media log.
    calls->showVideo();
    EXPECT_TRUE(media.log.empty()) << "no video window before the first call";
    // An offer starts it while the user decides, an own offer while the peer does.
    offer("31", "SOUND");
    EXPECT_EQ(media.inits, once);
    prompts.answer(true);
    EXPECT_EQ(media.inits, once);
    // An accepted voice offer asks for media kind 12, with the own number before the caller.
    EXPECT_EQ(media.log, std::vector<std::string>{"ask 12 10001 31"});
}

TEST_F(CallControlTest, AnOwnOfferStartsTheMediaBeforeTheAnswer) {
    // Pressing twice on an offer nobody has answered yet sets the media up once and asks for no
    // media path.
    calls->pressVideo(chat32);
    calls->pressVideo(chat32);
    EXPECT_EQ(media.inits, std::vector<std::string>{"init 8123 127.0.0.9"});
    EXPECT_TRUE(media.log.empty());
}

TEST_F(CallControlTest, AcceptedOwnOffersStartTheMediaAndTheButtonsShowTheCall) {
    struct Case {
        const char* kind;
        bool video;
        std::vector<std::string> media;
    };
    // Each case gives the kind text sent in the offer, whether the video button is used, and the
    // media log expected on acceptance; only video adds "center".
    for (const Case& c : {Case{"SOUND", false, {"ask 12 10001 31"}},
                          Case{"AV", true, {"ask 24 10001 31", "center"}}}) {
        SCOPED_TRACE(c.kind);
        media.log.clear();
        const auto before = server->callsOf("KUMedia").size();
        c.video ? calls->pressVideo(chat31) : calls->pressVoice(chat31);
        c.video ? calls->pressVideo(chat31) : calls->pressVoice(chat31);
        // Twice before the answer: two offers, nothing else changes.
        ASSERT_TRUE(waitCalls("KUMedia", before + 2));
        // Element 1 of a KUMedia offer is the kind text, "SOUND" or "AV".
        EXPECT_EQ(strAt(server->callsOf("KUMedia")[before], 1), c.kind);
        EXPECT_EQ(calls->phase(), CallControl::Phase::Offered);
        EXPECT_TRUE(media.log.empty());

        fire("OnReMedia", texts({"31", "nick31", c.kind}, 1));
        EXPECT_EQ(media.log, c.media);
        EXPECT_EQ(calls->peer(), "31");
        // Only the button that started the call shows the talking text; the other button stays
        // idle.
        EXPECT_EQ(calls->voiceText(chat31),
                  c.video ? CallControl::kVoiceIdle : CallControl::kVoiceTalking);
        EXPECT_EQ(calls->videoText(chat31),
                  c.video ? CallControl::kVideoTalking : CallControl::kVideoIdle);

        // Hung up from the button: media closed before the hang-up leaves.
        c.video ? calls->pressVideo(chat31) : calls->pressVoice(chat31);
        // "close" is checked right after the press, before waiting for KillMedia, so the media is
        // closed before the hang-up reaches the server.
        EXPECT_EQ(media.log.back(), "close");
        ASSERT_TRUE(waitCalls("KillMedia", 1));
        EXPECT_EQ(strAt(server->callsOf("KillMedia").back(), 0), "31");
        EXPECT_EQ(strAt(server->callsOf("KillMedia").back(), 1), c.kind);
        EXPECT_EQ(calls->phase(), CallControl::Phase::Idle);
        EXPECT_TRUE(calls->peer().isEmpty());
        // Clearing the recorded calls lets the next case wait for its first KillMedia again;
        // before is read from the cleared list.
        server->calls.clear();
    }
}

TEST_F(CallControlTest, OffersAreAskedAboutAndAnswered) {
    struct Case {
        const char* offered;
        bool yes;
        const char* question;
        const char* answeredKind;
        std::vector<std::string> media;
    };
    // Each case gives the offered kind text, the user's answer, the expected question text, the
    // kind echoed back in REKUMedia and the expected media log.
    const Case cases[] = {
        {"SOUND", true, "nick31(31) 请求语音聊天是否确定", "SOUND", {"ask 12 10001 31"}},
        {"AV", true, "nick31(31) 请求视频聊天是否确定", "AV", {"ask 24 10001 31", "center"}},
        // Any kind text other than voice is video, answered as "AV".
        {"VIDEO", true, "nick31(31) 请求视频聊天是否确定", "AV", {"ask 24 10001 31", "center"}},
        {"SOUND", false, "nick31(31) 请求语音聊天是否确定", "SOUND", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + (c.yes ? " yes" : " no"));
        media.log.clear();
        server->calls.clear();
        offer("31", c.offered);
        EXPECT_EQ(prompts.questions.last(), QString::fromUtf8(c.question));
        EXPECT_EQ(calls->peer(), "31");
        prompts.answer(c.yes);
        ASSERT_TRUE(waitCalls("REKUMedia", 1));
        // A REKUMedia answer holds the caller number, the kind, and then 1 for yes or 0 for no.
        const XVarArray answer = server->callsOf("REKUMedia")[0];
        EXPECT_EQ(strAt(answer, 0), "31");
        EXPECT_EQ(strAt(answer, 1), c.answeredKind);
        EXPECT_EQ(intAt(answer, 2), c.yes ? 1 : 0);
        EXPECT_EQ(media.log, c.media);
        if (c.yes) {
            EXPECT_EQ(calls->phase(), CallControl::Phase::Talking);
            // The other side hangs up: buttons back, media closed, text shown.
            const std::string kind = std::string(c.offered) == "SOUND" ? "SOUND" : "AV";
            fire("OnKillMedia", texts({"31", "nick31", kind}));
            EXPECT_EQ(media.log.back(), "close");
            EXPECT_EQ(prompts.notices.last(), kind == "SOUND"
                                                  ? QStringLiteral("nick31(31) 断开语音聊天")
                                                  : QStringLiteral("nick31(31) 断开视频聊天"));
            // The hang-up notice is shown without a cancel choice (okCancel false), unlike the
            // refusal notice in the next test.
            EXPECT_FALSE(prompts.okCancel.back());
        }
        // Both a refusal and a hang-up by the other side leave the control idle with no peer.
        EXPECT_EQ(calls->phase(), CallControl::Phase::Idle);
        EXPECT_TRUE(calls->peer().isEmpty());
    }
}

TEST_F(CallControlTest, RefusedOwnOfferNamesTheRefusingPartyAndFreesTheClient) {
    // Both kinds are refused one after the other on the same client, and the second offer can only
    // go out if the first refusal freed the client.
    for (const char* kind : {"SOUND", "AV"}) {
        std::string(kind) == "SOUND" ? calls->pressVoice(chat31) : calls->pressVideo(chat31);
        fire("OnReMedia", texts({"31", "nick31", kind}, 0));
        EXPECT_EQ(prompts.notices.last(), std::string(kind) == "SOUND"
                                              ? QStringLiteral("nick31(31)  拒绝语音聊天")
                                              : QStringLiteral("nick31(31)  拒绝视频聊天"));
        // A refusal notice is shown with an ok/cancel choice (okCancel true).
        EXPECT_TRUE(prompts.okCancel.back());
    }
    EXPECT_TRUE(media.log.empty());  // only the set-up, in inits
    expectFree();
}

TEST_F(CallControlTest, OfferDuringACallIsRefusedWithoutAQuestionAndTheCallGoesOn) {
    // While talking to 31, an offer from 32 is refused with flag 0 and no question, and the call
    // with 31 keeps its phase and peer.
    talkTo31();
    server->fire("OnMedia",
                 texts({"32", "nick32", "AV"}));  // refused by the session at once (busy)
    ASSERT_TRUE(waitCalls("REKUMedia", 1));
    EXPECT_EQ(strAt(server->callsOf("REKUMedia")[0], 0), "32");
    EXPECT_EQ(intAt(server->callsOf("REKUMedia")[0], 2), 0);
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(calls->phase(), CallControl::Phase::Talking);
    EXPECT_EQ(calls->peer(), "31");
    EXPECT_EQ(calls->peer(), "31");
}

TEST_F(CallControlTest, ARepeatedRequestWhileTheFirstIsAskedIsAnsweredBusy) {
    // A second offer from the same caller while the first question is open gets a busy answer. The
    // answer echoes the kind with flag 0, and the phase stays Asked.
    offer("31", "SOUND");
    ASSERT_EQ(prompts.questions.size(), 1);
    offer("31", "SOUND");  // the same caller again while the question is open
    ASSERT_TRUE(waitCalls("REKUMedia", 1));
    const XVarArray busy = server->callsOf("REKUMedia")[0];
    EXPECT_EQ(strAt(busy, 0), "31");
    EXPECT_EQ(strAt(busy, 1), "SOUND");
    EXPECT_EQ(intAt(busy, 2), 0);
    // Not passed on: still the one question, about the first request.
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(calls->phase(), CallControl::Phase::Asked);
}

TEST_F(CallControlTest, DoNotDisturbRefusesEveryOfferAtOnce) {
    // With do-not-disturb on, both offers are refused at once with flag 0 and no question, and
    // each refusal echoes the offered kind. After it is switched off, expectFree checks that
    // offers are asked about again.
    session->setDoNotDisturb(true);
    offer("31", "SOUND");
    offer("32", "AV");
    ASSERT_TRUE(waitCalls("REKUMedia", 2));
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(intAt(server->callsOf("REKUMedia")[1], 2), 0);
    EXPECT_EQ(strAt(server->callsOf("REKUMedia")[1], 1), "AV");
    session->setDoNotDisturb(false);
    expectFree();
}

TEST_F(CallControlTest, OfferWithdrawnBeforeTheAnswerClosesTheQuestion) {
    // A KillMedia from the caller while the question is open withdraws the question exactly once
    // and drops its callback, so a later answer() would fail.
    offer("31", "SOUND");
    ASSERT_TRUE(prompts.open);
    fire("OnKillMedia", texts({"31", "nick31", "SOUND"}));
    EXPECT_EQ(prompts.withdrawn, 1);
    EXPECT_FALSE(prompts.open);
    expectFree();
}

TEST_F(CallControlTest, UnansweredCallsAreGivenUpOnBothSides) {
    // A question nobody answers is refused after the answer time.
    offer("31", "AV");
    ASSERT_TRUE(waitCalls("REKUMedia", 1));
    EXPECT_EQ(intAt(server->callsOf("REKUMedia")[0], 2), 0);
    EXPECT_EQ(prompts.withdrawn, 1);
    // An own offer nobody answers is withdrawn.
    calls->pressVoice(chat32);
    ASSERT_TRUE(waitCalls("KillMedia", 1));
    EXPECT_EQ(strAt(server->callsOf("KillMedia")[0], 0), "32");
    server->calls.clear();
    // A late acceptance of the withdrawn offer is hung up, not started.
    fire("OnReMedia", texts({"32", "nick32", "SOUND"}, 1));
    ASSERT_TRUE(waitCalls("KillMedia", 1));
    EXPECT_TRUE(media.log.empty());
    expectFree();
}

TEST_F(CallControlTest, TheCallEndsWhenTheContactGoesOfflineOrTheConnectionIsLost) {
    // Contact offline while talking and while being asked.
    talkTo31();
    server->fire("OnKUDown", texts({"31"}));
    ASSERT_TRUE(waitCalls("KillMedia", 1));
    EXPECT_EQ(media.log.back(), "close");
    EXPECT_EQ(calls->phase(), CallControl::Phase::Idle);
    // 31 is brought back online so that it can offer again.
    server->fire("OnKUUp", upEvent("31"));
    offer("31", "SOUND");
    server->fire("OnKUDown", texts({"31"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.withdrawn == 1; }, 5000));
    EXPECT_TRUE(calls->peer().isEmpty());

    // A lost connection ends the call.
    talkTo31();
    // Closes are counted before the loss, so the check sees exactly one more. The idle spy is
    // created before the loss so the signal is not missed.
    const auto closes = std::count(media.log.begin(), media.log.end(), "close");
    QSignalSpy idle(calls, &CallControl::idle);
    server->loseConnection();
    ASSERT_TRUE(idle.wait(5000));
    EXPECT_EQ(std::count(media.log.begin(), media.log.end(), "close"), closes + 1);
    EXPECT_TRUE(calls->peer().isEmpty());
}

TEST_F(CallControlTest, ExitHangsUpBeforeGoingOffline) {
    // The call is hung up before the session goes offline: KillMedia must come before DownNet in
    // the server's recorded order of call names.
    talkTo31();
    server->calls.clear();
    session->exit();
    ASSERT_TRUE(waitCalls("DownNet", 1));
    const auto names = server->names();
    const auto kill = std::find(names.begin(), names.end(), "KillMedia");
    ASSERT_NE(kill, names.end());
    EXPECT_LT(kill - names.begin(),
              std::find(names.begin(), names.end(), "DownNet") - names.begin());
    EXPECT_EQ(media.log.back(), "close");
}

TEST_F(CallControlTest, ShowVideoShowsTheVideoWindow) {
    // During a call, showVideo reaches the media as "show".
    talkTo31();
    calls->showVideo();
    EXPECT_EQ(media.log.back(), "show");
}
