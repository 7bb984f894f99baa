#include <clientcore/calls/CallControl.h>
#include <clientcore/common/Diagnostics.h>
#include <clientcore/common/PostTo.h>
#include <clientcore/common/Settings.h>
#include <clientcore/link/EventDecode.h>
#include <clientcore/link/EventTable.h>
#include <clientcore/link/MessageWire.h>
#include <platform/Gbk.h>
#include <protocol/Calls.h>
#include <protocol/Events.h>

#include "common/GbkText.h"

namespace clientcore {

const QString CallControl::kVoiceIdle = QStringLiteral("语 音 聊 天");
const QString CallControl::kVoiceTalking = QStringLiteral("断 开 语 聊");
const QString CallControl::kVideoIdle = QStringLiteral("视频聊天");
const QString CallControl::kVideoTalking = QStringLiteral("断开视聊");

namespace {

const QString kSound = QStringLiteral("SOUND");
const QString kAv = QStringLiteral("AV");
constexpr int kTimeoutCheckMs = 1000;

// "SOUND" asks for a voice call, anything else for video.
CallKind kindOf(const QString& text) {
    return text == kSound ? CallKind::Voice : CallKind::Video;
}
const QString& textOf(CallKind kind) {
    return kind == CallKind::Voice ? kSound : kAv;
}
int sessionKind(CallKind kind) {
    return kind == CallKind::Voice ? CallMedia::kVoiceSession : CallMedia::kVideoSession;
}
QString withAccount(const QString& format, const QString& name, const QString& account) {
    return format.arg(name, account);
}

}  // namespace

CallControl::CallControl(CallHost& host, const ClientSettings& settings, QObject* parent)
    : QObject(parent), host_(host), settings_(settings) {
    qRegisterMetaType<clientcore::CallKind>();
    timeouts_.setInterval(std::min(kTimeoutCheckMs, std::max(1, settings_.answerTimeoutMs() / 4)));
    connect(&timeouts_, &QTimer::timeout, this, &CallControl::checkTimeouts);
}

CallControl::~CallControl() = default;

void CallControl::listen(EventTable& events) {
    // The connection's event thread: decoded once, handled on this object's thread.
    events.add(protocol::event::kCallOffered, [this](const std::string&, XVarArray& args) {
        const MediaRecord m = decode::media(args);
        postTo(this, [this, account = fromGbk(m.number.text()), name = fromGbk(m.second.text()),
                      kind = fromGbk(m.kind.text())] { offerReceived(account, name, kind); });
    });
    events.add(protocol::event::kCallAnswered, [this](const std::string&, XVarArray& args) {
        int accepted = 0;
        const MediaRecord m = decode::media(args, &accepted);
        postTo(this, [this, account = fromGbk(m.number.text()), name = fromGbk(m.second.text()),
                      kind = fromGbk(m.kind.text()),
                      accepted] { answerReceived(account, name, kind, accepted != 0); });
    });
    events.add(protocol::event::kCallEnded, [this](const std::string&, XVarArray& args) {
        const MediaRecord m = decode::media(args);
        postTo(this, [this, account = fromGbk(m.number.text()), name = fromGbk(m.second.text()),
                      kind = fromGbk(m.kind.text())] { hangUpReceived(account, name, kind); });
    });
}

void CallControl::attach(CallMedia* media, CallPrompts* prompts) {
    // Another engine (or none) has not set up its media path yet.
    if (media != media_) mediaStarted_ = false;
    media_ = media;
    prompts_ = prompts;
}

QString CallControl::voiceText(quint64 chatId) const {
    const auto it = shown_.find(chatId);
    return it != shown_.end() && it->second == CallKind::Voice ? kVoiceTalking : kVoiceIdle;
}

QString CallControl::videoText(quint64 chatId) const {
    const auto it = shown_.find(chatId);
    return it != shown_.end() && it->second == CallKind::Video ? kVideoTalking : kVideoIdle;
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

void CallControl::call(const char* name, const QString& account, CallKind kind,
                       std::optional<int> flag) {
    XVarArray a;
    a.WriteStr(platform::gbk::fromUtf8(account.toStdString()));
    a.WriteStr(textOf(kind).toStdString());
    if (flag) a.WriteInt(*flag);
    host_.queueServerCall(name, a);
}

void CallControl::showCall(quint64 chatId, std::optional<CallKind> kind) {
    if (chatId == 0) return;
    if (kind) {
        shown_[chatId] = *kind;
    } else {
        shown_.erase(chatId);
    }
    emit buttonsChanged(chatId, voiceText(chatId), videoText(chatId));
}

void CallControl::startMedia() {
    if (mediaStarted_ || !media_) return;
    mediaStarted_ = true;
    media_->initMediaNet(settings_.mediaPort(), settings_.mediaAddress());
}

void CallControl::pressVoice(quint64 chatId) {
    press(CallKind::Voice, chatId);
}

void CallControl::pressVideo(quint64 chatId) {
    press(CallKind::Video, chatId);
}

void CallControl::press(CallKind kind, quint64 chatId) {
    const QString account = host_.accountOfChat(chatId);
    if (account.isEmpty()) return;
    const auto shown = shown_.find(chatId);
    if (shown != shown_.end() && shown->second == kind) {
        hangUp(kind, chatId, account);
    } else if (!talking_ && !asked_ && media_) {
        call(protocol::call::kOfferCall, account, kind);
        // Set up while the peer decides.
        startMedia();
        offers_[account] = {kind, {}};
        offers_[account].sent.start();
        timeouts_.start();
    }
}

void CallControl::showVideo() {
    // Before the first call there is no video window to show.
    if (mediaStarted_) media_->showNetVideo();
}

void CallControl::hangUp(CallKind kind, quint64 chatId, const QString& account) {
    showCall(chatId, std::nullopt);
    if (mediaStarted_) media_->closeMedia();
    call(protocol::call::kEndCall, account, kind);
    if (talking_ && talking_->account == account) talking_.reset();
    checkIdle();
}

void CallControl::offerReceived(const QString& account, const QString& name,
                                const QString& kindText) {
    const CallKind kind = kindOf(kindText);
    if (talking_ || asked_) {
        // Busy: answered at once, nothing is shown.
        qCInfo(lcMedia) << "call request from" << account << "answered busy";
        host_.queueServerCall(protocol::call::kAnswerCall,
                              wire::mediaAnswerArgs(toGbk(account), kindText.toStdString(), false));
        emit callOffered(account, kind);
        return;
    }
    qCInfo(lcMedia) << "call request from" << account << "kind" << kindText;
    if (!prompts_ || !media_) {
        // A client without windows or media engine (a headless session) has
        // nobody to ask: the offer stays unanswered until the caller gives up.
        emit callOffered(account, kind);
        return;
    }
    if (host_.doNotDisturb()) {
        call(protocol::call::kAnswerCall, account, kind, 0);
        checkIdle();
        emit callOffered(account, kind);
        return;
    }
    asked_ = Call{account, name, kind, host_.chatOfAccount(account)};
    askedSince_.start();
    timeouts_.start();
    const QString format = kind == CallKind::Voice ? QStringLiteral("%1(%2) 请求语音聊天是否确定")
                                                   : QStringLiteral("%1(%2) 请求视频聊天是否确定");
    prompts_->ask(withAccount(format, name, account), [this, account](bool yes) {
        if (asked_ && asked_->account == account) answerOffer(yes);
    });
    // Set up while the user decides.
    startMedia();
    emit callOffered(account, kind);
}

void CallControl::answerOffer(bool yes) {
    const Call c = *asked_;
    asked_.reset();
    if (!yes) {
        call(protocol::call::kAnswerCall, c.account, c.kind, 0);
        checkIdle();
        return;
    }
    call(protocol::call::kAnswerCall, c.account, c.kind, 1);
    startTalking(c);
}

void CallControl::startTalking(const Call& c) {
    talking_ = c;
    // Offers still open to others are withdrawn: one call at a time.
    for (const auto& [account, offer] : offers_) {
        if (account != c.account) call(protocol::call::kEndCall, account, offer.kind);
    }
    offers_.clear();
    startMedia();
    media_->askMedia(sessionKind(c.kind), host_.ownAccount(), c.account);
    if (c.chatId != 0) {
        host_.openChat(c.chatId);
        showCall(c.chatId, c.kind);
    }
    if (c.kind == CallKind::Video) media_->centerNetVideo();
}

void CallControl::answerReceived(const QString& account, const QString& name,
                                 const QString& kindText, bool accepted) {
    const CallKind kind = kindOf(kindText);
    qCInfo(lcMedia) << "call answer from" << account << "accepted" << accepted;
    const bool open = offers_.erase(account) > 0;
    if ((talking_ && talking_->account != account) || (asked_ && asked_->account != account) ||
        !open) {
        // An answer to an offer given up meanwhile, or that arrives while
        // another call runs: an acceptance is hung up.
        if (accepted) call(protocol::call::kEndCall, account, kind);
        checkIdle();
        emit callAnswered(account, kind, accepted);
        return;
    }
    const quint64 chatId = host_.chatOfAccount(account);
    if (accepted) {
        startTalking(Call{account, name, kind, chatId});
    } else {
        if (chatId != 0) {
            host_.openChat(chatId);
            const QString format = kind == CallKind::Voice ? QStringLiteral("%1(%2)  拒绝语音聊天")
                                                           : QStringLiteral("%1(%2)  拒绝视频聊天");
            prompts_->notify(withAccount(format, name, account), true);
        }
        checkIdle();
    }
    emit callAnswered(account, kind, accepted);
}

void CallControl::hangUpReceived(const QString& account, const QString& name,
                                 const QString& kindText) {
    const CallKind kind = kindOf(kindText);
    const bool ours =
        (talking_ && talking_->account == account) || (asked_ && asked_->account == account);
    if (ours) {
        // The chat of the call that ends (0: the peer has no chat here).
        const quint64 chatId = asked_ ? asked_->chatId : talking_->chatId;
        if (asked_) {
            asked_.reset();
            prompts_->withdraw();
        }
        showCall(chatId, std::nullopt);
        if (mediaStarted_) media_->closeMedia();
        talking_.reset();
        const QString format = kind == CallKind::Voice ? QStringLiteral("%1(%2) 断开语音聊天")
                                                       : QStringLiteral("%1(%2) 断开视频聊天");
        if (chatId != 0) prompts_->notify(withAccount(format, name, account), false);
        checkIdle();
    }
    // Otherwise a late hang-up of a call that is over already.
    emit callHungUp(account, kind);
}

bool CallControl::endCurrentCall() {
    bool ended = false;
    if (talking_) {
        const Call c = *talking_;
        const auto shown = shown_.find(c.chatId);
        hangUp(shown != shown_.end() ? shown->second : c.kind, c.chatId, c.account);
        ended = true;
    }
    if (asked_) {
        const Call c = *asked_;
        asked_.reset();
        prompts_->withdraw();
        call(protocol::call::kAnswerCall, c.account, c.kind, 0);
        ended = true;
    }
    for (const auto& [account, offer] : offers_) {
        call(protocol::call::kEndCall, account, offer.kind);
        ended = true;
    }
    offers_.clear();
    checkIdle();
    return ended;
}

void CallControl::contactWentOffline(const QString& account) {
    if ((talking_ && talking_->account == account) || (asked_ && asked_->account == account)) {
        endCurrentCall();
        return;
    }
    // The server forgets a caller's offers when it goes away.
    offers_.erase(account);
    checkIdle();
}

void CallControl::checkTimeouts() {
    const qint64 limit = settings_.answerTimeoutMs();
    if (asked_ && askedSince_.hasExpired(limit)) {
        // Nobody answered the question: refused, and the client is free again.
        const Call c = *asked_;
        asked_.reset();
        prompts_->withdraw();
        call(protocol::call::kAnswerCall, c.account, c.kind, 0);
    }
    for (auto it = offers_.begin(); it != offers_.end();) {
        if (it->second.sent.hasExpired(limit)) {
            // No answer to the own offer: withdrawn, so the other side's
            // question closes too.
            call(protocol::call::kEndCall, it->first, it->second.kind);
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
