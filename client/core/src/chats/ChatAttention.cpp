#include <clientcore/chats/ChatAttention.h>

namespace clientcore {

ChatAttention::ChatAttention(FriendList& friends, int blinkMs, VisibleTest visible, QObject* parent)
    : QObject(parent), friends_(friends), visible_(std::move(visible)) {
    blink_.setInterval(blinkMs);
    connect(&blink_, &QTimer::timeout, this, &ChatAttention::blinkTick);
}

quint64 ChatAttention::lastPendingChat() const {
    if (pending_.isEmpty()) return 0;
    const QString text = pending_.back();
    if (auto info = friends_.findAccount(text)) return info->id;
    if (auto group = friends_.findGroup(text)) return group->id;
    return 0;
}

void ChatAttention::countUnread(quint64 chatId, const QString& pendingText) {
    if (visible_(chatId)) return;
    addPending(pendingText);
    const int count = ++unread_[chatId];
    emit unreadChanged(chatId, count, unreadTotal());
}

void ChatAttention::chatOpened(quint64 chatId, const QString& pendingText) {
    dropPending(pendingText);
    if (unread_.erase(chatId) > 0) emit unreadChanged(chatId, 0, unreadTotal());
}

int ChatAttention::unreadCount(quint64 chatId) const {
    const auto found = unread_.find(chatId);
    return found == unread_.end() ? 0 : found->second;
}

int ChatAttention::unreadTotal() const {
    int total = 0;
    for (const auto& [chat, count] : unread_) total += count;
    return total;
}

void ChatAttention::addPending(const QString& text) {
    if (text.isEmpty() || pending_.contains(text)) return;
    pending_.append(text);
    if (pending_.size() == 1) blink_.start();
    emit trayBlinking(true);
}

void ChatAttention::dropPending(const QString& text) {
    const qsizetype at = pending_.indexOf(text);
    if (at < 0) return;
    pending_.removeAt(at);
    if (pending_.isEmpty()) {
        blink_.stop();
        emit trayBlinking(false);
    }
}

void ChatAttention::blinkTick() {
    blinkPhase_ ^= 1;
    for (const QString& text : pending_) {
        std::optional<FriendInfo> info = friends_.findAccount(text);
        if (info) {
            if (visible_(info->id)) continue;
        } else {
            info = friends_.findGroup(text);
        }
        if (info) friends_.setIcon(info->id, FriendList::blinkIcon(*info, blinkPhase_));
    }
}

}  // namespace clientcore
