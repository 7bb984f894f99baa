#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

// "更改:<name> 的组": choose or type the group a friend moves to.
class ChangeGroupDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangeGroupDialog(QWidget* parent = nullptr);
    // Prepares the dialog for one friend: its text and the first group selected.
    void prepare(const QString& friendName, const QString& account);
    void setLabelText(const QString& text);
    void addGroup(const QString& name);
    void setGroups(const QStringList& names);
    // The typed or chosen group name, trimmed.
    QString groupName() const;
    QString account() const { return account_; }
    QString text() const;
    QComboBox* groupBox() const { return groupBox_; }

private:
    QLabel* label_;
    QComboBox* groupBox_;
    QString account_;
};

// The add-friend dialog of the directory: "添加:<account>" and the group
// list at its first entry; "确定" adds the account to the chosen group.
class AddFriendDialog : public ChangeGroupDialog {
    Q_OBJECT
public:
    explicit AddFriendDialog(QWidget* parent = nullptr);
    void prepareAdd(const QString& account);
};

// "加好友提示": a friend request with the answers 同意, 同意并加好友 and 取消.
class FriendRequestPrompt : public QDialog {
    Q_OBJECT
public:
    enum Answer { Refuse = 0, Accept = 1, AcceptAndAdd = 2 };
    // text: "%s请求加你为好友" with the requester's name; "同意并加好友" is
    // offered only when canAddBack (the requester is not a friend yet).
    FriendRequestPrompt(const QString& text, bool canAddBack, QWidget* parent = nullptr);
    Answer answer() const { return answer_; }
    QPushButton* acceptAndAddButton() const { return acceptAndAdd_; }
    QPushButton* acceptButton() const { return accept_; }

private:
    Answer answer_ = Refuse;
    QPushButton* accept_;
    QPushButton* acceptAndAdd_;
};
