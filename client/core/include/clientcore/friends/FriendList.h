#pragma once
// The friend tree: groups at the root with their contacts, the administrator
// entry and the strangers group. It is the model the main window's tree
// draws. It is changed only on the thread it lives on; its lookups (the
// "friend-table lock") may be called from any thread.

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace clientcore {

// Icon indices of the tree's image list.
namespace icon {
inline constexpr int Group = 0;
inline constexpr int OnlineA = 1;
inline constexpr int OfflineA = 2;
inline constexpr int BlinkA = 3;
inline constexpr int BlinkGroup = 4;
inline constexpr int OnlineB = 5;
inline constexpr int BlinkB = 6;
inline constexpr int OfflineB = 7;
inline constexpr int Admin = 8;
inline constexpr int BlinkAdmin = 9;
}  // namespace icon

// Fixed texts of the tree.
QString adminName();      // "管理员"
QString adminAccount();   // "1000"
QString defaultGroup();   // "好友组", sent as the empty text
QString strangerGroup();  // "陌生人"

// One tree entry: a friend, a stranger, the administrator or a group.
struct FriendNode {
    quint64 id = 0;    // stable for the node's life: names its chat
    quint64 item = 0;  // the tree item; a new one each time the entry is re-inserted
    QString account;   // empty for groups
    QString name;      // display name; a group's group name
    bool isGroup = false;
    bool online = false;
    bool stranger = false;
    bool variant = false;  // icon set A (true) or B (false)
    int points = 0;
    int icon = 0;
    FriendNode* parent = nullptr;       // null for root entries
    std::vector<FriendNode*> children;  // groups only, top first
};

// A copy of a node's fields, safe to keep on any thread.
struct FriendInfo {
    quint64 id = 0;
    QString account, name, group;  // group: the parent's name, empty for root entries
    bool isGroup = false, online = false, stranger = false, variant = false;
    bool isAdmin = false;  // the fixed administrator entry
    int points = 0;
};

class FriendList : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        IconIndexRole = Qt::UserRole + 1,  // int: index into the image list
        AccountRole,                       // QString
        IsGroupRole,                       // bool
        OnlineRole,                        // bool
        ChatIdRole,                        // quint64: the node id
    };

    // Creates the fixed entries: the administrator, "好友组", "陌生人".
    explicit FriendList(QObject* parent = nullptr);
    ~FriendList() override;

    // Model interface (one column).
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QModelIndex indexOf(quint64 chatId) const;

    // Lookups, any thread.
    std::optional<FriendInfo> findAccount(const QString& account) const;
    std::optional<FriendInfo> findChat(quint64 chatId) const;
    std::optional<FriendInfo> findGroup(const QString& name) const;
    // A node exists for the account and its parent is not "陌生人".
    bool isFriend(const QString& account) const;
    // "好友组" first, then every group created later, in creation order.
    QStringList groupNames() const;

    // Changes, owning thread only. Group names are display texts; an empty
    // group name means "好友组".
    quint64 groupChat(const QString& name);  // get or create; the group's chat id
    // A friend's presence (online); returns the chat id.
    quint64 friendOnline(const QString& account, const QString& name, const QString& group,
                         bool variant, int points);
    // A friend gone offline; false when the account has no node.
    bool friendOffline(const QString& account);
    // The own connection is lost: nobody's presence is known, so every
    // contact shows offline until the server says otherwise.
    void allOffline();
    // An offline entry of the friend list sent after login.
    quint64 offlineEntry(const QString& account, const QString& name, const QString& group,
                         bool variant, int points);
    // An unknown sender becomes a stranger; returns its chat id (the existing
    // node's when it is known).
    quint64 ensureContact(const QString& account, const QString& name, bool variant);
    // Removes a contact's node; returns its group name (empty for a root
    // entry), or nothing when the account is unknown.
    std::optional<QString> removeContact(const QString& account);
    // Moves a contact into a group (get or create); false when unknown.
    bool moveContact(const QString& account, const QString& group);
    void setIcon(quint64 chatId, int iconIndex);

    // The icon of an entry when it is not blinking.
    static int restingIcon(const FriendInfo& node);
    // The icon of a blinking entry in phase 0 or 1.
    static int blinkIcon(const FriendInfo& node, int phase);

signals:
    // The view should expand this group.
    void expandRequested(const QModelIndex& group);
    // A group other than "好友组" was created (for the group lists of dialogs).
    void groupCreated(const QString& name);

private:
    FriendNode* newNode();
    FriendNode* groupNodeLocked(const QString& name);
    void insertLocked(FriendNode* node, FriendNode* parent, bool atTop);
    void detachLocked(FriendNode* node);
    FriendNode* newContactLocked(const QString& account, const QString& name, bool variant);
    void placeContactLocked(FriendNode* node, FriendNode* group, bool online);
    void markOfflineLocked(FriendNode* node);
    QModelIndex indexOfNode(const FriendNode* node) const;
    int rowOf(const FriendNode* node) const;
    FriendInfo infoOf(const FriendNode* node) const;

    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<FriendNode>> nodes_;
    std::vector<FriendNode*> roots_;
    std::map<QString, FriendNode*> groups_;       // group name -> group node
    std::map<QString, FriendNode*> accounts_;     // account -> friend node
    std::map<quint64, FriendNode*> friendItems_;  // tree item -> friend node
    std::map<quint64, FriendNode*> groupItems_;   // tree item -> group node
    QStringList groupOrder_;
    FriendNode* admin_ = nullptr;
    quint64 nextId_ = 1;
    quint64 nextItem_ = 1;
};

}  // namespace clientcore
