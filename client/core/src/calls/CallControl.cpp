#include <clientcore/calls/CallControl.h>
#include <platform/Gbk.h>

namespace clientcore {

const QString CallControl::kVoiceIdle = QStringLiteral("语 音 聊 天");
const QString CallControl::kVoiceTalking = QStringLiteral("断 开 语 聊");
const QString CallControl::kVideoIdle = QStringLiteral("视频聊天");
const QString CallControl::kVideoTalking = QStringLiteral("断开视聊");

namespace {

const QString kSound = QStringLiteral("SOUND");
const QString kAv = QStringLiteral("AV");
constexpr int kTimeoutCheckMs = 1000;

CallKind kindOf(const QString& text) {
    return text == kSound ? CallKind::Voice : CallKind::Video;
}
const QString& kindText(CallKind kind) {
    return kind == CallKind::Voice ? kSound : kAv;
}
int sessionKind(CallKind kind) {
    return kind == CallKind::Voice ? CallMedia::kVoiceSession : CallMedia::kVideoSession;
}
QString withAccount(const QString& format, const QString& name, const QString& account) {
    return format.arg(name, account);
}

}  // namespace

CallControl::CallControl(ClientSession* session, CallMedia* media, CallPrompts* prompts,
                         QObject* parent)
    : QObject(parent), session_(session), media_(media), prompts_(prompts) {
    connect(session, &ClientSession::mediaEvent, this, &CallControl::onMediaEvent);
    connect(session, &ClientSession::contactWentOffline, this, &CallControl::contactOffline);
    connect(session, &ClientSession::wentOffline, this, [this] { endCurrentCall(); });
    session->setCallEnder([this] { return endCurrentCall(); });
    timeouts_.setInterval(
        std::min(kTimeoutCheckMs, std::max(1, session->settings().answerTimeoutMs() / 4)));
    connect(&timeouts_, &QTimer::timeout, this, &CallControl::checkTimeouts);
}

CallControl::~CallControl() {
    session_->setCallEnder({});
}

QString CallControl::voiceText(quint64 chatId) const {
    const auto it = buttons_.find(chatId);
    return it == buttons_.end() ? kVoiceIdle : it->second.voice;
}

QString CallControl::videoText(quint64 chatId) const {
    const auto it = buttons_.find(chatId);
    return it == buttons_.end() ? kVideoIdle : it->second.video;
}

CallControl::Phase CallControl::phase() const {
    if (talking_) return Phase::Talking;
    if (asked_) return Phase::Asked;
    if (!offers_.empty()) return Phase::Offered;
    return Phase::Idle;
}

QString CallControl::peer() const {
    if (talking_) return talking_->account;
    if (asked_) return asked_->account;
    return {};
}

QString CallControl::accountOf(quint64 chatId) const {
    const auto info = session_->friends()->findChat(chatId);
    return info ? info->account : QString();
}

void CallControl::call(const char* name, const QString& account, const QString& kind,
                       std::optional<int> flag) {
    XVarArray a;
    a.WriteStr(platform::gbk::fromUtf8(account.toStdString()));
    a.WriteStr(kind.toStdString());
    if (flag) a.WriteInt(*flag);
    session_->queueServerCall(name, a);
}

void CallControl::setButtons(quint64 chatId, std::optional<QString> voice,
                             std::optional<QString> video) {
    if (chatId == 0) return;
    auto [it, inserted] = buttons_.try_emplace(chatId, Buttons{kVoiceIdle, kVideoIdle});
    if (voice) it->second.voice = *voice;
    if (video) it->second.video = *video;
    emit buttonsChanged(chatId, it->second.voice, it->second.video);
}

void CallControl::startMedia() {
    if (mediaStarted_) return;
    mediaStarted_ = true;
    media_->initMediaNet(session_->settings().mediaPort(), session_->settings().mediaAddress());
}

void CallControl::pressVoice(quint64 chatId) {
    const QString account = accountOf(chatId);
    if (account.isEmpty()) return;
    if (voiceText(chatId) != kVoiceIdle) {
        hangUp(CallKind::Voice, chatId, account);
    } else if (session_->activeCall() == 0 && !talking_ && !asked_) {
        call("KUMedia", account, kSound);
        // Set up while the peer decides.
        startMedia();
        offers_[account] = {kSound, {}};
        offers_[account].sent.start();
        timeouts_.start();
    }
}

void CallControl::pressVideo(quint64 chatId) {
    const QString account = accountOf(chatId);
    if (account.isEmpty()) return;
    if (videoText(chatId) != kVideoIdle) {
        hangUp(CallKind::Video, chatId, account);
    } else if (session_->activeCall() == 0 && !talking_ && !asked_) {
        call("KUMedia", account, kAv);
        startMedia();
        offers_[account] = {kAv, {}};
        offers_[account].sent.start();
        timeouts_.start();
    }
}

void CallControl::showVideo() {
    // Before the first call there is no video window to show.
    if (mediaStarted_) media_->showNetVideo();
}

void CallControl::hangUp(CallKind kind, quint64 chatId, const QString& account) {
    if (kind == CallKind::Voice) {
        setButtons(chatId, kVoiceIdle, std::nullopt);
    } else {
        setButtons(chatId, std::nullopt, kVideoIdle);
    }
    if (mediaStarted_) media_->closeMedia();
    call("KillMedia", account, kindText(kind));
    if (talking_ && talking_->account == account) talking_.reset();
    session_->setActiveCall(0);
    checkIdle();
}

void CallControl::onMediaEvent(const QString& event, const QString& account, const QString& name,
                               const QString& kind, int accepted) {
    if (event == QLatin1String("OnMedia")) {
        onOffer(account, name, kindOf(kind), kind);
    } else if (event == QLatin1String("OnReMedia")) {
        onAnswer(account, name, kindOf(kind), accepted != 0);
    } else if (event == QLatin1String("OnKillMedia")) {
        onHangUp(account, name, kind);
    }
}

void CallControl::onOffer(const QString& account, const QString& name, CallKind kind,
                          const QString& offered) {
    // The session has made the caller's chat the current call (when the
    // caller has one). A caller without a chat does not make the session
    // busy, so a second offer is refused here.
    if (talking_ || asked_) {
        call("REKUMedia", account, offered, 0);
        return;
    }
    const auto info = session_->friends()->findAccount(account);
    Call c{account, name, kind, info ? info->id : 0};
    if (session_->doNotDisturb()) {
        session_->setActiveCall(0);
        call("REKUMedia", account, kindText(kind), 0);
        checkIdle();
        return;
    }
    asked_ = c;
    askedSince_.start();
    timeouts_.start();
    const QString format = kind == CallKind::Voice ? QStringLiteral("%1(%2) 请求语音聊天是否确定")
                                                   : QStringLiteral("%1(%2) 请求视频聊天是否确定");
    prompts_->ask(withAccount(format, name, account), [this, account](bool yes) {
        if (asked_ && asked_->account == account) answerOffer(yes);
    });
    // Set up while the user decides.
    startMedia();
}

void CallControl::answerOffer(bool yes) {
    const Call c = *asked_;
    asked_.reset();
    if (!yes) {
        session_->setActiveCall(0);
        call("REKUMedia", c.account, kindText(c.kind), 0);
        checkIdle();
        return;
    }
    call("REKUMedia", c.account, kindText(c.kind), 1);
    startTalking(c);
}

void CallControl::startTalking(const Call& c) {
    talking_ = c;
    // Offers still open to others are withdrawn: one call at a time.
    for (const auto& [account, offer] : offers_) {
        if (account != c.account) call("KillMedia", account, offer.kindText);
    }
    offers_.clear();
    startMedia();
    media_->askMedia(sessionKind(c.kind), session_->ownAccount(), c.account);
    const quint64 current = session_->activeCall();
    if (current != 0) {
        session_->openChat(current);
        if (c.kind == CallKind::Voice) {
            setButtons(current, kVoiceTalking, std::nullopt);
        } else {
            setButtons(current, std::nullopt, kVideoTalking);
        }
    }
    if (c.kind == CallKind::Video) media_->centerNetVideo();
}

void CallControl::onAnswer(const QString& account, const QString& name, CallKind kind,
                           bool accepted) {
    const auto info = session_->friends()->findAccount(account);
    const quint64 chatId = info ? info->id : 0;
    const bool open = offers_.erase(account) > 0;
    if ((talking_ && talking_->account != account) || (asked_ && asked_->account != account) ||
        !open) {
        // An answer to an offer given up meanwhile, or that arrives while
        // another call runs: the session made its chat the current call, so
        // the current call is put back, and an acceptance is hung up.
        const quint64 keep = talking_ ? talking_->chatId : asked_ ? asked_->chatId : 0;
        session_->setActiveCall(keep);
        if (accepted) call("KillMedia", account, kindText(kind));
        checkIdle();
        return;
    }
    if (accepted) {
        startTalking(Call{account, name, kind, chatId});
        return;
    }
    const quint64 current = session_->activeCall();
    if (current != 0) {
        session_->openChat(current);
        const QString format = kind == CallKind::Voice ? QStringLiteral("%1(%2)  拒绝语音聊天")
                                                       : QStringLiteral("%1(%2)  拒绝视频聊天");
        prompts_->notify(withAccount(format, name, account), true);
    }
    session_->setActiveCall(0);
    checkIdle();
}

void CallControl::onHangUp(const QString& account, const QString& name, const QString& kind) {
    const bool ours =
        (talking_ && talking_->account == account) || (asked_ && asked_->account == account);
    if (!ours) return;  // a late hang-up of a call that is over already
    if (asked_) {
        asked_.reset();
        prompts_->withdraw();
    }
    const quint64 current = session_->activeCall();
    const QString format = kind == kSound ? QStringLiteral("%1(%2) 断开语音聊天")
                                          : QStringLiteral("%1(%2) 断开视频聊天");
    if (kind == kSound) {
        setButtons(current, kVoiceIdle, std::nullopt);
    } else {
        setButtons(current, std::nullopt, kVideoIdle);
    }
    if (mediaStarted_) media_->closeMedia();
    talking_.reset();
    session_->setActiveCall(0);
    if (current != 0) prompts_->notify(withAccount(format, name, account), false);
    checkIdle();
}

bool CallControl::endCurrentCall() {
    bool ended = false;
    if (talking_) {
        const Call c = *talking_;
        const quint64 chatId = c.chatId;
        if (chatId != 0 && voiceText(chatId) != kVoiceIdle) {
            hangUp(CallKind::Voice, chatId, c.account);
        } else {
            hangUp(c.kind, chatId, c.account);
        }
        ended = true;
    }
    if (asked_) {
        const Call c = *asked_;
        asked_.reset();
        prompts_->withdraw();
        session_->setActiveCall(0);
        call("REKUMedia", c.account, kindText(c.kind), 0);
        ended = true;
    }
    for (const auto& [account, offer] : offers_) {
        call("KillMedia", account, offer.kindText);
        ended = true;
    }
    offers_.clear();
    checkIdle();
    return ended;
}

void CallControl::contactOffline(const QString& account) {
    if ((talking_ && talking_->account == account) || (asked_ && asked_->account == account)) {
        endCurrentCall();
        return;
    }
    // The server forgets a caller's offers when it goes away.
    offers_.erase(account);
    checkIdle();
}

void CallControl::checkTimeouts() {
    const qint64 limit = session_->settings().answerTimeoutMs();
    if (asked_ && askedSince_.hasExpired(limit)) {
        // Nobody answered the question: refused, and the client is free again.
        const Call c = *asked_;
        asked_.reset();
        prompts_->withdraw();
        session_->setActiveCall(0);
        call("REKUMedia", c.account, kindText(c.kind), 0);
    }
    for (auto it = offers_.begin(); it != offers_.end();) {
        if (it->second.sent.hasExpired(limit)) {
            // No answer to the own offer: withdrawn, so the other side's
            // question closes too.
            call("KillMedia", it->first, it->second.kindText);
            it = offers_.erase(it);
        } else {
            ++it;
        }
    }
    checkIdle();
}

void CallControl::checkIdle() {
    if (!asked_ && offers_.empty()) timeouts_.stop();
    if (phase() == Phase::Idle) emit idle();
}

}  // namespace clientcore
