#pragma once

#include <QIcon>
#include <QModelIndex>
#include <QTreeView>
#include <QVector>

class QMenu;

// The friend tree: draws a tree model whose entries name their icon by index
// (role iconRole) with the thirteen tree icons, opens chats on double click
// and offers the contact menu "查看", "删除", "彻底删除", "放入其它组" on
// entries inside a group. Root entries (groups, the administrator) get no menu.
class FriendTreeView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int kIcons = 13;

    explicit FriendTreeView(int iconRole, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // "查看" needs the user directory; it stays disabled until that is wired.
    void setViewEnabled(bool on) { viewEnabled_ = on; }
    // The contact menu for an entry, or null for a root entry.
    QMenu* createContactMenu(const QModelIndex& index, QWidget* parent);
    static QIcon treeIcon(int index);
    // The number of unread messages shown beside the entry whose keyRole
    // data is key (0: none shown).
    void setUnread(int keyRole, const QString& key, int count);
    // The text the tree shows for an entry of the source model.
    QString shownText(const QModelIndex& sourceIndex) const;

signals:
    void openChatRequested(const QModelIndex& index);
    void viewRequested(const QModelIndex& index);
    void deleteRequested(const QModelIndex& index, const QString& group, const QString& name);
    void killRequested(const QModelIndex& index, const QString& group, const QString& name);
    void moveRequested(const QModelIndex& index, const QString& name);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int iconRole_;
    bool viewEnabled_ = false;
};
