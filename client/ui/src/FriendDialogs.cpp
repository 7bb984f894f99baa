/*
 * Builds the three friend dialogs. ChangeGroupDialog keeps a label, an editable group combo box
 * and the account being acted on: prepare fills the label and account and resets the combo to its
 * first group, and groupName reads back the trimmed combo text once the dialog is accepted.
 * AddFriendDialog reuses that flow through prepareAdd and then replaces the label.
 * FriendRequestPrompt records in answer_ which button closed it, so callers read answer() after
 * exec returns.
 */
#include "FriendDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ChangeGroupDialog::ChangeGroupDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("放入其它组"));
    label_ = new QLabel(this);
    groupBox_ = new QComboBox(this);
    groupBox_->setEditable(true);
    // A typed name is still returned by groupName but is not added to the list on Enter; the list
    // grows only through addGroup.
    groupBox_->setInsertPolicy(QComboBox::NoInsert);
    groupBox_->addItem(QStringLiteral("好友组"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(groupBox_);
    layout->addWidget(buttons);
    setMinimumWidth(240);
}

void ChangeGroupDialog::prepare(const QString& friendName, const QString& account) {
    label_->setText(QStringLiteral("更改:") + friendName + QStringLiteral(" 的组"));
    account_ = account;
    // If index 0 is already current, setCurrentIndex changes nothing, and text typed during an
    // earlier use would stay in the edit field; setEditText resets it to the first group.
    groupBox_->setCurrentIndex(0);
    groupBox_->setEditText(groupBox_->itemText(0));
}

void ChangeGroupDialog::setLabelText(const QString& text) {
    label_->setText(text);
}

void ChangeGroupDialog::addGroup(const QString& name) {
    // findText matches exactly, so a name already in the list is skipped and setGroups can be
    // given overlapping lists any number of times.
    if (groupBox_->findText(name) < 0) groupBox_->addItem(name);
}

void ChangeGroupDialog::setGroups(const QStringList& names) {
    for (const QString& n : names) addGroup(n);
}

QString ChangeGroupDialog::groupName() const {
    return groupBox_->currentText().trimmed();
}
QString ChangeGroupDialog::text() const {
    return label_->text();
}

AddFriendDialog::AddFriendDialog(QWidget* parent) : ChangeGroupDialog(parent) {
    setWindowTitle(QStringLiteral("添加好友"));
}

void AddFriendDialog::prepareAdd(const QString& account) {
    // prepare sets the account and resets the group, but writes a "更改" label; setLabelText must
    // come after it to replace that label.
    prepare(account, account);
    setLabelText(QStringLiteral("添加:") + account);
}

FriendRequestPrompt::FriendRequestPrompt(const QString& prompt, bool canAddBack, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("加好友提示"));
    auto* text = new QLabel(prompt, this);
    accept_ = new QPushButton(QStringLiteral("同意"), this);
    acceptAndAdd_ = new QPushButton(QStringLiteral("同意并加好友"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    acceptAndAdd_->setVisible(canAddBack);
    connect(accept_, &QPushButton::clicked, this, [this] {
        // answer_ is set before accept so it is in place when exec returns; 取消 leaves the default
        // Refuse.
        answer_ = Accept;
        accept();
    });
    connect(acceptAndAdd_, &QPushButton::clicked, this, [this] {
        answer_ = AcceptAndAdd;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(accept_);
    buttons->addWidget(acceptAndAdd_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
}
