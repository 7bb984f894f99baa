/*
 * Builds a search dialog whose buttons only emit searchRequested with the text, the condition
 * index and a page; the results come back through showEntries. Double-clicking a row emits
 * profileRequested with the row's number. The browse-mode profile dialog, through
 * addFriendRequested, opens the add-friend dialog. Accepting that dialog emits addFriendConfirmed.
 */
#include "FindDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AssetPaths.h"
#include "FriendDialogs.h"
#include "ProfileDialog.h"

FindDialog::FindDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("查找"));
    text_ = new QLineEdit(this);
    condition_ = new QComboBox(this);
    condition_->addItems({QStringLiteral("在线"), QStringLiteral("所有")});
    condition_->setCurrentIndex(0);
    search_ = new QPushButton(QStringLiteral("搜索"), this);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("ZK号"), QStringLiteral("匿名"), QStringLiteral("性别"),
                            QStringLiteral("地址")});
    const int widths[] = {60, 70, 50, 120};
    for (int k = 0; k < 4; ++k) list_->setColumnWidth(k, widths[k]);
    list_->setIconSize(QSize(16, 16));
    previous_ = new QPushButton(QStringLiteral("前一页"), this);
    next_ = new QPushButton(QStringLiteral("后一页"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    auto* hint = new QLabel(QStringLiteral("双击你要添加的好友,然后点加为好友"), this);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("帐号或匿名"), this), 0, 0);
    top->addWidget(text_, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("查询条件"), this), 1, 0);
    top->addWidget(condition_, 1, 1);
    top->addWidget(search_, 0, 2, 2, 1);
    auto* pages = new QHBoxLayout;
    pages->addWidget(previous_);
    pages->addWidget(next_);
    pages->addStretch();
    pages->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addWidget(hint);
    layout->addLayout(pages);
    resize(330, 360);

    // Both child dialogs are created once with this dialog as parent and are reused for every
    // entry.
    profile_ = new ProfileDialog(ProfileDialog::Mode::Browse, this);
    addFriend_ = new AddFriendDialog(this);

    // The current text and condition index (0 for "在线", 1 for "所有") are read at each click, not
    // when the dialog is built.
    auto ask = [this](Page page) {
        emit searchRequested(text_->text(), condition_->currentIndex(), page);
    };
    connect(search_, &QPushButton::clicked, this, [ask] { ask(Page::First); });
    connect(next_, &QPushButton::clicked, this, [ask] { ask(Page::Next); });
    connect(previous_, &QPushButton::clicked, this, [ask] { ask(Page::Previous); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { emit profileRequested(item->text(0)); });
    connect(profile_, &ProfileDialog::addFriendRequested, this, [this](const QString& account) {
        // prepareAdd fills the add dialog for the account before it is shown and raised.
        addFriend_->prepareAdd(account);
        addFriend_->show();
        addFriend_->raise();
    });
    connect(addFriend_, &QDialog::accepted, this,
            [this] { emit addFriendConfirmed(addFriend_->account(), addFriend_->groupName()); });
    // The children follow the dialog once it has found its place.
    QTimer::singleShot(500, this, [this] { placeChildren(); });
}

void FindDialog::placeChildren() {
    profile_->move(pos());
    // The profile dialog opens at the search dialog's position, and the add dialog opens 120 px
    // further left.
    addFriend_->move(pos().x() - 120, pos().y());
}

QString FindDialog::iconFile(int icon) {
    // Online and offline pictures of the friend tree, for this client and others.
    static const int tree[] = {1, 5, 2, 7};
    // An index outside 0..3 falls back to the last entry. Icon 2 gives treeIconFile(2), while -1
    // or 9 gives treeIconFile(7).
    return AssetPaths::treeIconFile(tree[icon >= 0 && icon < 4 ? icon : 3]);
}

void FindDialog::showEntries(const QList<Entry>& entries) {
    // Each call replaces the whole list with one page of results.
    list_->clear();
    for (const Entry& e : entries) {
        auto* item = new QTreeWidgetItem(list_, {e.number, e.nickname, e.sex, e.address});
        item->setIcon(0, QIcon(iconFile(e.icon)));
        // The raw icon index is kept beside the picture under Qt::UserRole, as the entry gave it,
        // even when iconFile fell back.
        item->setData(0, Qt::UserRole, e.icon);
    }
}
