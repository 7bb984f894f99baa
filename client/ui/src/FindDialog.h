#pragma once

#include <QDialog>
#include <QList>

class AddFriendDialog;
class ProfileDialog;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "查找": the user directory. A search text ("帐号或匿名"), the condition
// "在线"/"所有", a list of ten accounts per page with "前一页" and "后一页".
// Double-clicking a row asks for that profile, shown in the dialog's own
// profile dialog; its "加为好友" leads to the add-friend dialog.
class FindDialog : public QDialog {
    Q_OBJECT
public:
    enum class Page { First, Next, Previous };

    struct Entry {
        QString number;
        QString nickname;
        QString sex;
        QString address;
        int icon = 0;  // 0 PC online, 1 other online, 2 PC offline, 3 other offline
    };

    explicit FindDialog(QWidget* parent = nullptr);

    // Empties the list and shows the entries of one page.
    void showEntries(const QList<Entry>& entries);
    static QString iconFile(int icon);

    ProfileDialog* profileDialog() const { return profile_; }
    AddFriendDialog* addFriendDialog() const { return addFriend_; }
    QLineEdit* searchEdit() const { return text_; }
    QComboBox* conditionBox() const { return condition_; }
    QTreeWidget* list() const { return list_; }
    QPushButton* searchButton() const { return search_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }

signals:
    // conditionIndex: 0 "在线", 1 "所有", -1 none selected.
    void searchRequested(const QString& text, int conditionIndex, FindDialog::Page page);
    void profileRequested(const QString& account);
    // "确定" of the add-friend dialog.
    void addFriendConfirmed(const QString& account, const QString& group);

private:
    void placeChildren();

    QLineEdit* text_;
    QComboBox* condition_;
    QPushButton* search_;
    QTreeWidget* list_;
    QPushButton* previous_;
    QPushButton* next_;
    ProfileDialog* profile_;
    AddFriendDialog* addFriend_;
};
