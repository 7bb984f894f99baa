/*
 * Shows a source tree model through an IconProxy that setModel installs. The proxy turns each
 * entry's icon-index role into one of the shared tree icons and appends unread counts to the
 * display text. Every signal carries source-model indexes: double clicks and context-menu clicks
 * are mapped back through mapToSource before emitting, and shownText maps the other way. The
 * static casts to QIdentityProxyModel depend on setModel having installed the proxy. The context
 * menu is built for each right click and deleted once exec returns.
 */
#include "FriendTreeView.h"

#include <QContextMenuEvent>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QPersistentModelIndex>

#include "AssetPaths.h"
#include "ComingSoon.h"

namespace {

// Turns the icon index of each entry into the tree icon.
class IconProxy : public QIdentityProxyModel {
public:
    IconProxy(int iconRole, QObject* parent) : QIdentityProxyModel(parent), iconRole_(iconRole) {}
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DecorationRole) {
            const QVariant v = QIdentityProxyModel::data(index, iconRole_);
            // Only entries that carry the icon role get a tree icon; the others keep the source
            // model's decoration. An out-of-range index gives an empty icon.
            if (v.isValid()) return FriendTreeView::treeIcon(v.toInt());
        }
        // keyRole_ stays -1 until the first setUnread, so before that the display text passes
        // through unchanged.
        if (role == Qt::DisplayRole && keyRole_ >= 0 && !unread_.isEmpty()) {
            // The number of unread messages beside the name.
            const int count =
                unread_.value(QIdentityProxyModel::data(index, keyRole_).toString(), 0);
            // For example a name "Li" with 3 unread messages is shown as "Li (3)".
            if (count > 0)
                return QStringLiteral("%1 (%2)")
                    .arg(QIdentityProxyModel::data(index, role).toString())
                    .arg(count);
        }
        return QIdentityProxyModel::data(index, role);
    }
    // Only one key role is kept, and each call sets it for all stored counts. A count of zero or
    // less removes the key, so the map holds only positive counts.
    void setUnread(int keyRole, const QString& key, int count) {
        keyRole_ = keyRole;
        if (count > 0)
            unread_.insert(key, count);
        else
            unread_.remove(key);
    }

private:
    int iconRole_;
    int keyRole_ = -1;
    QHash<QString, int> unread_;
};

}  // namespace

FriendTreeView::FriendTreeView(int iconRole, QWidget* parent)
    : QTreeView(parent), iconRole_(iconRole) {
    setHeaderHidden(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setRootIsDecorated(true);
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        auto* proxy = static_cast<QIdentityProxyModel*>(model());
        emit openChatRequested(proxy->mapToSource(index));
    });
}

QIcon FriendTreeView::treeIcon(int index) {
    // The icons are loaded on the first call and then shared by every later call, from any view.
    static QVector<QIcon> icons;
    if (icons.isEmpty()) {
        for (int i = 0; i < kIcons; ++i) icons.append(QIcon(AssetPaths::treeIconFile(i)));
    }
    // For example treeIcon(13) or treeIcon(-1) returns a null icon.
    return index >= 0 && index < kIcons ? icons.at(index) : QIcon();
}

void FriendTreeView::setUnread(int keyRole, const QString& key, int count) {
    // When no IconProxy model is set, the call only repaints. The repaint is needed because the
    // proxy emits no dataChanged when a count changes.
    if (auto* proxy = dynamic_cast<IconProxy*>(model())) proxy->setUnread(keyRole, key, count);
    viewport()->update();
}

QString FriendTreeView::shownText(const QModelIndex& sourceIndex) const {
    auto* proxy = static_cast<QIdentityProxyModel*>(model());
    return proxy->mapFromSource(sourceIndex).data().toString();
}

void FriendTreeView::setModel(QAbstractItemModel* source) {
    auto* proxy = new IconProxy(iconRole_, this);
    proxy->setSourceModel(source);
    QTreeView::setModel(proxy);
    // expandAll covers only the rows present now; rows added later are expanded through the
    // rowsInserted connection below.
    expandAll();
    // New rows inside a group show at once.
    connect(proxy, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        // The parent is the group that got the new row; rows inserted at the top level have an
        // invalid parent and expand nothing.
        if (parent.isValid()) expand(parent);
    });
}

QMenu* FriendTreeView::createContactMenu(const QModelIndex& sourceIndex, QWidget* parent) {
    // Root entries, those without a valid parent, get no menu, and the caller receives null.
    if (!sourceIndex.isValid() || !sourceIndex.parent().isValid()) return nullptr;
    // A persistent index follows its row if rows are inserted or removed before an action fires.
    // Name and group are copied into the lambdas now, as they read when the menu was opened.
    const QPersistentModelIndex index(sourceIndex);
    const QString name = sourceIndex.data(Qt::DisplayRole).toString();
    const QString group = sourceIndex.parent().data(Qt::DisplayRole).toString();
    auto* menu = new QMenu(parent);
    QAction* view =
        menu->addAction(QStringLiteral("查看"), this, [this, index] { emit viewRequested(index); });
    view->setEnabled(viewEnabled_);
    // The tooltip only shows when the menu has tooltips enabled, so both are set together.
    if (!viewEnabled_) {
        view->setToolTip(QString::fromUtf8(kComingSoonText));
        menu->setToolTipsVisible(true);
    }
    menu->addAction(QStringLiteral("删除"), this,
                    [this, index, group, name] { emit deleteRequested(index, group, name); });
    menu->addAction(QStringLiteral("彻底删除"), this,
                    [this, index, group, name] { emit killRequested(index, group, name); });
    menu->addAction(QStringLiteral("放入其它组"), this,
                    [this, index, name] { emit moveRequested(index, name); });
    return menu;
}

void FriendTreeView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex at = indexAt(event->pos());
    if (!at.isValid()) return;
    // Makes the right-clicked entry the current one, so it stays highlighted while the menu is
    // open.
    setCurrentIndex(at);
    auto* proxy = static_cast<QIdentityProxyModel*>(model());
    // The unique_ptr deletes the menu once exec returns. A root entry gives null, and then no menu
    // is shown.
    std::unique_ptr<QMenu> menu(createContactMenu(proxy->mapToSource(at), this));
    if (menu) menu->exec(event->globalPos());
}
