#include <clientcore/friends/FriendList.h>

#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QSignalSpy>

using namespace clientcore;

namespace {

// The tree as "name:icon" lines, children indented.
QStringList dump(const FriendList& list, const QModelIndex& parent = {},
                 const QString& indent = "") {
    QStringList out;
    for (int r = 0; r < list.rowCount(parent); ++r) {
        const QModelIndex i = list.index(r, 0, parent);
        out << indent + i.data().toString() + ":" +
                   QString::number(i.data(FriendList::IconIndexRole).toInt());
        out += dump(list, i, indent + " ");
    }
    return out;
}

}  // namespace

TEST(FriendList, FixedEntriesInOrder) {
    FriendList list;
    EXPECT_EQ(dump(list), (QStringList{"管理员:8", "好友组:0", "陌生人:0"}));
    EXPECT_TRUE(list.isFriend("1000"));
    EXPECT_EQ(list.findAccount("1000")->isAdmin, true);
    EXPECT_EQ(list.groupNames(), (QStringList{"好友组", "陌生人"}));
}

TEST(FriendList, PresenceInsertsAtTopAndMovesBetweenGroups) {
    FriendList list;
    QSignalSpy created(&list, &FriendList::groupCreated);
    QSignalSpy expanded(&list, &FriendList::expandRequested);
    list.friendOnline("11", "A", "", true, 3);       // default group, icon set A
    list.friendOnline("22", "B", "同学", false, 0);  // new group, icon set B
    list.friendOnline("33", "C", "", false, 0);
    EXPECT_EQ(dump(list),
              (QStringList{"管理员:8", "好友组:0", " C:5", " A:1", "陌生人:0", "同学:0", " B:5"}));
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(expanded.count(), 3);
    EXPECT_EQ(list.groupNames(), (QStringList{"好友组", "陌生人", "同学"}));

    // Presence naming another group moves the friend to that group's top.
    list.friendOnline("33", "C2", "同学", false, 7);
    EXPECT_EQ(dump(list),
              (QStringList{"管理员:8", "好友组:0", " A:1", "陌生人:0", "同学:0", " C2:5", " B:5"}));
    EXPECT_EQ(list.findAccount("33")->points, 7);
    EXPECT_EQ(list.findAccount("33")->group, "同学");

    // Going offline moves to the end of the same group with the offline icon.
    EXPECT_TRUE(list.friendOffline("33"));
    EXPECT_FALSE(list.friendOffline("99"));
    EXPECT_EQ(dump(list).mid(4), (QStringList{"同学:0", " B:5", " C2:7"}));
    EXPECT_FALSE(list.findAccount("33")->online);
}

TEST(FriendList, StrangersAndOfflineEntries) {
    FriendList list;
    const quint64 id = list.ensureContact("44", "S", true);
    EXPECT_EQ(list.ensureContact("44", "S", true), id);
    EXPECT_TRUE(list.findAccount("44")->stranger);
    EXPECT_FALSE(list.isFriend("44"));
    // Presence naming the strangers group itself: offline-looking icon, no stranger flag for a new
    // node.
    list.friendOnline("55", "T", "陌生人", true, 0);
    EXPECT_EQ(dump(list), (QStringList{"管理员:8", "好友组:0", "陌生人:0", " T:2", " S:1"}));

    // A stranger coming online in a real group loses the flag and gets the online icon.
    list.friendOnline("44", "S", "", false, 0);
    EXPECT_FALSE(list.findAccount("44")->stranger);
    EXPECT_TRUE(list.isFriend("44"));
    EXPECT_EQ(list.index(0, 0, list.index(1, 0)).data(FriendList::IconIndexRole).toInt(),
              icon::OnlineB);

    // Offline entries of unknown accounts go to the end of their group.
    list.offlineEntry("66", "U", "", true, 2);
    list.offlineEntry("44", "S", "", false, 9);  // known: moved to the end, points updated
    EXPECT_EQ(dump(list).mid(1, 3), (QStringList{"好友组:0", " U:2", " S:7"}));
    EXPECT_EQ(list.findAccount("44")->points, 9);
    EXPECT_FALSE(list.findAccount("66")->stranger);
}

TEST(FriendList, MoveAndRemove) {
    FriendList list;
    list.friendOnline("11", "A", "", true, 0);
    list.offlineEntry("22", "B", "", true, 0);
    ASSERT_TRUE(list.moveContact("11", "新组"));
    ASSERT_TRUE(list.moveContact("22", "新组"));  // offline: at the end
    EXPECT_FALSE(list.moveContact("99", "新组"));
    EXPECT_EQ(dump(list).mid(3), (QStringList{"新组:0", " A:1", " B:2"}));
    EXPECT_EQ(list.removeContact("11"), std::optional<QString>("新组"));
    EXPECT_EQ(list.removeContact("11"), std::nullopt);
    EXPECT_FALSE(list.findAccount("11"));
    EXPECT_EQ(dump(list).mid(3), (QStringList{"新组:0", " B:2"}));
}

TEST(FriendList, RestingAndBlinkIcons) {
    struct Case {
        FriendInfo node;
        int resting, phase0, phase1;
    };
    FriendInfo admin;
    admin.isAdmin = true;
    admin.online = true;
    FriendInfo group;
    group.isGroup = true;
    FriendInfo onA;
    onA.online = true;
    onA.variant = true;
    FriendInfo onB;
    onB.online = true;
    FriendInfo offA;
    offA.variant = true;
    FriendInfo strangerB;
    strangerB.online = true;
    strangerB.stranger = true;
    const Case cases[] = {
        {admin, 8, 8, 9}, {group, 0, 0, 4}, {onA, 1, 1, 3},
        {onB, 5, 5, 6},   {offA, 2, 1, 3},  {strangerB, 7, 5, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FriendList::restingIcon(c.node), c.resting);
        EXPECT_EQ(FriendList::blinkIcon(c.node, 0), c.phase0);
        EXPECT_EQ(FriendList::blinkIcon(c.node, 1), c.phase1);
    }
}
