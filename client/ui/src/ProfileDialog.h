#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "信息": someone's profile, or in own-profile mode ("个人信息") the user's
// own with "公开个人信息", "新口令" and the button "更改信息". In browse mode
// the button "加为好友" closes the dialog and asks for the account to be
// added; in friend mode the button is hidden.
class ProfileDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Browse, Friend, Own };

    struct Texts {
        QString number;
        QString nickname;
        QString realName;
        QString phone;
        int sexIndex = 0;  // 0 "男", 1 "女"
        QString address;
        QString points;
        bool isPublic = false;
        QString password;  // own mode
    };

    explicit ProfileDialog(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    // Fills the fields and shows the dialog.
    void showProfile(const Texts& texts);
    Texts texts() const;

    QPushButton* actionButton() const { return action_; }
    QLineEdit* nicknameEdit() const { return nickname_; }
    QLineEdit* realNameEdit() const { return realName_; }
    QLineEdit* phoneEdit() const { return phone_; }
    QLineEdit* addressEdit() const { return address_; }
    QLineEdit* passwordEdit() const { return password_; }
    QComboBox* sexBox() const { return sex_; }
    QCheckBox* publicBox() const { return public_; }

signals:
    void addFriendRequested(const QString& account);  // browse mode
    void saveRequested();                             // own mode

private:
    Mode mode_;
    QLineEdit* number_;
    QLineEdit* nickname_;
    QLineEdit* realName_;
    QComboBox* sex_;
    QLineEdit* phone_;
    QLineEdit* address_;
    QLineEdit* points_;
    QCheckBox* public_;
    QLineEdit* password_;
    QPushButton* action_;
};
