#pragma once
// What an account's level changes in the client, in one place. The level is
// the points the server keeps for the account (one for every full hour
// online), sent with the own account's "OnKUUp" at login.

#include <algorithm>

namespace clientcore::levels {

// From this level a lost connection is restored silently by logging in again;
// below it the loss is reported and the client stays offline.
inline constexpr int kReconnectFrom = 1;
// From this level animated emoticons may be sent.
inline constexpr int kEmoticonsFrom = 3;
// The highest level with a button of its own in the main window; from this
// level on files are sent without a pause between their pieces.
inline constexpr int kTop = 7;
// One unit of the pause between two pieces of a file being sent.
inline constexpr int kFilePaceUnitMs = 50;

constexpr bool reconnects(int level) {
    return level >= kReconnectFrom;
}

constexpr bool sendsEmoticons(int level) {
    return level >= kEmoticonsFrom;
}

// The pause after each piece of a file sent: (7 − level) units, none from
// level 7. The unit is a parameter so that tests can run quickly.
constexpr int filePauseMs(int level, int unitMs = kFilePaceUnitMs) {
    return std::max(0, kTop - level) * unitMs;
}

// The least time between two messages with pictures: 30 − 5 × level seconds,
// and at least a millisecond from level 6 on.
constexpr long long pictureIntervalMs(int level) {
    return std::max<long long>(1, 30000 - 5000LL * level);
}

// How many level buttons the main window shows: one per level up to 7.
constexpr int levelButtons(int level) {
    return std::clamp(level, 0, kTop);
}

}  // namespace clientcore::levels
