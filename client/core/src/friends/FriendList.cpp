/*
 * Holds the contact tree as a Qt item model, with groups and the admin entry at the top level and
 * contacts under the groups. Nodes are owned by nodes_ and found by account (accounts_), by group
 * name (groups_) or by chat id. A node in the tree has a nonzero item number, and a detached one
 * has 0. Methods that read or change nodes take mutex_, and the Locked helpers expect it already
 * held. insertLocked and detachLocked wrap every tree change in the model's begin and end calls so
 * attached views stay in step; online contacts go to the top of their group and offline ones to
 * the end.
 */
#include <clientcore/friends/FriendList.h>

#include <algorithm>

namespace clientcore {

QString adminName() {
    return QStringLiteral("管理员");
}
QString adminAccount() {
    return QStringLiteral("1000");
}
QString defaultGroup() {
    return QStringLiteral("好友组");
}
QString strangerGroup() {
    return QStringLiteral("陌生人");
}

namespace {

int onlineIcon(bool variant) {
    return variant ? icon::OnlineA : icon::OnlineB;
}
int offlineIcon(bool variant) {
    return variant ? icon::OfflineA : icon::OfflineB;
}

}  // namespace

// The admin entry is placed first at the top level, then the default and stranger groups. It is
// also put in accounts_, so account lookups find it like any contact.
FriendList::FriendList(QObject* parent) : QAbstractItemModel(parent) {
    std::lock_guard lock(mutex_);
    admin_ = newNode();
    admin_->account = adminAccount();
    admin_->name = adminName();
    admin_->online = true;
    admin_->icon = icon::Admin;
    accounts_[admin_->account] = admin_;
    insertLocked(admin_, nullptr, false);
    groupNodeLocked(defaultGroup());
    groupNodeLocked(strangerGroup());
}

FriendList::~FriendList() = default;

// Ids only count up from nextId_, so an id is never given twice. The node stays owned by nodes_
// until removeContact erases it.
FriendNode* FriendList::newNode() {
    nodes_.push_back(std::make_unique<FriendNode>());
    nodes_.back()->id = nextId_++;
    return nodes_.back().get();
}

// An empty name means the default group. A new group is appended at the top level, and only groups
// other than the default go into groupOrder_ and are announced, since groupNames always puts the
// default first.
FriendNode* FriendList::groupNodeLocked(const QString& requested) {
    const QString name = requested.isEmpty() ? defaultGroup() : requested;
    auto found = groups_.find(name);
    if (found != groups_.end()) return found->second;
    FriendNode* group = newNode();
    group->name = name;
    group->isGroup = true;
    group->online = true;
    group->icon = icon::Group;
    groups_[name] = group;
    insertLocked(group, nullptr, false);
    if (name != defaultGroup()) {
        groupOrder_ << name;
        emit groupCreated(name);
    }
    return group;
}

// A linear search. A node missing from its list gives the list size.
int FriendList::rowOf(const FriendNode* node) const {
    const auto& list = node->parent ? node->parent->children : roots_;
    return static_cast<int>(std::find(list.begin(), list.end(), node) - list.begin());
}

QModelIndex FriendList::indexOfNode(const FriendNode* node) const {
    if (!node) return {};
    return createIndex(rowOf(node), 0, const_cast<FriendNode*>(node));
}

// atTop inserts at row 0, otherwise at the end. Each insert takes a fresh item number from
// nextItem_, so a moved node gets a new one.
void FriendList::insertLocked(FriendNode* node, FriendNode* parent, bool atTop) {
    auto& list = parent ? parent->children : roots_;
    const int row = atTop ? 0 : static_cast<int>(list.size());
    beginInsertRows(indexOfNode(parent), row, row);
    node->parent = parent;
    node->item = nextItem_++;
    list.insert(list.begin() + row, node);
    (node->isGroup ? groupItems_ : friendItems_)[node->item] = node;
    endInsertRows();
}

// The node stays in nodes_ and accounts_; only its place in the tree is cleared.
void FriendList::detachLocked(FriendNode* node) {
    auto& list = node->parent ? node->parent->children : roots_;
    const int row = rowOf(node);
    beginRemoveRows(indexOfNode(node->parent), row, row);
    list.erase(list.begin() + row);
    (node->isGroup ? groupItems_ : friendItems_).erase(node->item);
    node->item = 0;
    node->parent = nullptr;
    endRemoveRows();
}

// ---- model ----

QModelIndex FriendList::index(int row, int column, const QModelIndex& parent) const {
    std::lock_guard lock(mutex_);
    const auto* owner = static_cast<FriendNode*>(parent.internalPointer());
    const auto& list = parent.isValid() ? owner->children : roots_;
    // A row out of range or any column other than 0 gives an invalid index.
    if (column != 0 || row < 0 || row >= static_cast<int>(list.size())) return {};
    return createIndex(row, 0, list[static_cast<std::size_t>(row)]);
}

QModelIndex FriendList::parent(const QModelIndex& child) const {
    std::lock_guard lock(mutex_);
    if (!child.isValid()) return {};
    // A top-level node has no parent, so its parent index is invalid.
    return indexOfNode(static_cast<FriendNode*>(child.internalPointer())->parent);
}

int FriendList::rowCount(const QModelIndex& parent) const {
    std::lock_guard lock(mutex_);
    if (parent.column() > 0) return 0;
    if (!parent.isValid()) return static_cast<int>(roots_.size());
    return static_cast<int>(static_cast<FriendNode*>(parent.internalPointer())->children.size());
}

int FriendList::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FriendList::data(const QModelIndex& index, int role) const {
    std::lock_guard lock(mutex_);
    if (!index.isValid()) return {};
    const auto* node = static_cast<FriendNode*>(index.internalPointer());
    switch (role) {
        case Qt::DisplayRole:
            return node->name;
        case IconIndexRole:
            return node->icon;
        case AccountRole:
            return node->account;
        case IsGroupRole:
            return node->isGroup;
        case OnlineRole:
            return node->online;
        case ChatIdRole:
            return QVariant::fromValue<quint64>(node->id);
        default:
            return {};
    }
}

QModelIndex FriendList::indexOf(quint64 chatId) const {
    std::lock_guard lock(mutex_);
    for (const auto& node : nodes_) {
        // Only a node in the tree (item not 0) gets an index.
        if (node->id == chatId && node->item != 0) return indexOfNode(node.get());
    }
    return {};
}

// ---- lookups ----

FriendInfo FriendList::infoOf(const FriendNode* node) const {
    FriendInfo info;
    info.id = node->id;
    info.account = node->account;
    info.name = node->name;
    info.group = node->parent ? node->parent->name : QString();
    info.isGroup = node->isGroup;
    info.online = node->online;
    info.stranger = node->stranger;
    info.variant = node->variant;
    info.isAdmin = node == admin_;
    info.points = node->points;
    return info;
}

std::optional<FriendInfo> FriendList::findAccount(const QString& account) const {
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(account);
    if (found == accounts_.end()) return std::nullopt;
    return infoOf(found->second);
}

std::optional<FriendInfo> FriendList::findChat(quint64 chatId) const {
    std::lock_guard lock(mutex_);
    for (const auto& node : nodes_) {
        if (node->id == chatId) return infoOf(node.get());
    }
    return std::nullopt;
}

std::optional<FriendInfo> FriendList::findGroup(const QString& name) const {
    std::lock_guard lock(mutex_);
    auto found = groups_.find(name.isEmpty() ? defaultGroup() : name);
    if (found == groups_.end()) return std::nullopt;
    return infoOf(found->second);
}

bool FriendList::isFriend(const QString& account) const {
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(account);
    if (found == accounts_.end()) return false;
    const FriendNode* parent = found->second->parent;
    // An unknown account, or one in the stranger group, is not a friend. The admin, with no
    // parent, counts as one.
    return !(parent && parent->name == strangerGroup());
}

QStringList FriendList::groupNames() const {
    std::lock_guard lock(mutex_);
    return QStringList{defaultGroup()} + groupOrder_;
}

// A new contact entry, not yet in a group.
FriendNode* FriendList::newContactLocked(const QString& account, const QString& name,
                                         bool variant) {
    FriendNode* node = newNode();
    node->account = account;
    node->name = name;
    node->variant = variant;
    accounts_[account] = node;
    return node;
}

// Puts a new contact into its group: online first, offline last.
void FriendList::placeContactLocked(FriendNode* node, FriendNode* group, bool online) {
    node->online = online;
    node->icon = online ? onlineIcon(node->variant) : offlineIcon(node->variant);
    insertLocked(node, group, online);
    emit expandRequested(indexOfNode(group));
}

// Shows an entry offline, moved to the end of its group.
void FriendList::markOfflineLocked(FriendNode* node) {
    FriendNode* parent = node->parent;
    detachLocked(node);
    node->icon = offlineIcon(node->variant);
    node->online = false;
    insertLocked(node, parent, false);
}

// ---- changes ----

quint64 FriendList::groupChat(const QString& name) {
    std::lock_guard lock(mutex_);
    return groupNodeLocked(name)->id;
}

// An unknown account gets a new node and a known one is detached; both then go to the top of the
// given group. A new contact in a group whose name starts with the stranger group's name gets the
// offline icon while marked online. A known contact moved to any group but the stranger group
// loses its stranger flag.
quint64 FriendList::friendOnline(const QString& account, const QString& name,
                                 const QString& groupName, bool variant, int points) {
    std::lock_guard lock(mutex_);
    FriendNode* group = groupNodeLocked(groupName);
    // operator[] adds an empty slot for an unknown account, and it is filled below.
    FriendNode*& slot = accounts_[account];
    FriendNode* node = slot;
    if (!node) {
        node = slot = newNode();
        node->account = account;
        node->icon =
            group->name.startsWith(strangerGroup()) ? offlineIcon(variant) : onlineIcon(variant);
    } else {
        detachLocked(node);
        node->icon = onlineIcon(variant);
        if (group->name != strangerGroup()) node->stranger = false;
    }
    node->name = name;
    node->online = true;
    node->variant = variant;
    node->points = points;
    insertLocked(node, group, true);
    emit expandRequested(indexOfNode(group));
    return node->id;
}

bool FriendList::friendOffline(const QString& account) {
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(account);
    // Unknown accounts give false and change nothing.
    if (found == accounts_.end()) return false;
    FriendNode* node = found->second;
    markOfflineLocked(node);
    return true;
}

void FriendList::allOffline() {
    std::lock_guard lock(mutex_);
    // markOfflineLocked changes only the tree, not accounts_, so iterating the map while calling
    // it is sound. Entries move to the ends of their groups in account order.
    for (auto& [account, node] : accounts_)
        if (node->online) markOfflineLocked(node);
}

quint64 FriendList::offlineEntry(const QString& account, const QString& name,
                                 const QString& groupName, bool variant, int points) {
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(account);
    // A known account keeps its name, group and variant. Only its points change, and it moves to
    // the end of its group as offline.
    if (found != accounts_.end()) {
        FriendNode* node = found->second;
        node->points = points;
        markOfflineLocked(node);
        return node->id;
    }
    FriendNode* group = groupNodeLocked(groupName);
    FriendNode* node = newContactLocked(account, name, variant);
    node->points = points;
    placeContactLocked(node, group, false);
    return node->id;
}

// An unknown account goes into the stranger group at the top, online and flagged stranger. A known
// account is left as it is.
quint64 FriendList::ensureContact(const QString& account, const QString& name, bool variant) {
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(account);
    if (found != accounts_.end()) return found->second->id;
    FriendNode* group = groupNodeLocked(strangerGroup());
    FriendNode* node = newContactLocked(account, name, variant);
    node->stranger = true;
    placeContactLocked(node, group, true);
    return node->id;
}

// Returns the name of the group the contact was in, which is empty at the top level, as for the
// admin. The node is destroyed, so its id no longer resolves.
std::optional<QString> FriendList::removeContact(const QString& account) {
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(account);
    if (found == accounts_.end()) return std::nullopt;
    FriendNode* node = found->second;
    const QString group = node->parent ? node->parent->name : QString();
    detachLocked(node);
    accounts_.erase(found);
    if (node == admin_) admin_ = nullptr;
    nodes_.erase(std::find_if(nodes_.begin(), nodes_.end(),
                              [node](const auto& n) { return n.get() == node; }));
    return group;
}

// The group is created when new. The contact keeps its online state and goes to the top when
// online, or to the end when offline.
bool FriendList::moveContact(const QString& account, const QString& groupName) {
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(account);
    if (found == accounts_.end()) return false;
    FriendNode* node = found->second;
    detachLocked(node);
    FriendNode* group = groupNodeLocked(groupName);
    node->icon = node->online ? onlineIcon(node->variant) : offlineIcon(node->variant);
    insertLocked(node, group, node->online);
    return true;
}

void FriendList::setIcon(quint64 chatId, int iconIndex) {
    std::lock_guard lock(mutex_);
    for (const auto& node : nodes_) {
        if (node->id != chatId) continue;
        // No change and no signal when the icon is the same or the node is not in the tree.
        if (node->icon == iconIndex || node->item == 0) return;
        node->icon = iconIndex;
        const QModelIndex idx = indexOfNode(node.get());
        emit dataChanged(idx, idx, {IconIndexRole});
        return;
    }
}

int FriendList::restingIcon(const FriendInfo& node) {
    if (node.isAdmin) return icon::Admin;
    if (node.isGroup) return icon::Group;
    // Strangers are shown with the offline icon even when online.
    if (node.stranger || !node.online) return offlineIcon(node.variant);
    return onlineIcon(node.variant);
}

// Phase 0 gives the normal icon and any other phase the blink icon. A contact in phase 0 gets the
// online icon whatever its state.
int FriendList::blinkIcon(const FriendInfo& node, int phase) {
    if (node.isAdmin) return phase == 0 ? icon::Admin : icon::BlinkAdmin;
    if (node.isGroup) return phase == 0 ? icon::Group : icon::BlinkGroup;
    if (phase == 0) return onlineIcon(node.variant);
    return node.variant ? icon::BlinkA : icon::BlinkB;
}

}  // namespace clientcore
