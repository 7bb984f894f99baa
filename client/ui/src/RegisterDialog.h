#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "注册ZK号码": the texts of a new account. "开始注册" closes the dialog when
// the check accepts the texts, otherwise shows "请认真填写个人资料" and stays.
class RegisterDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString nickname;
        QString realName;
        QString phone;
        QString password;
        int sexIndex = 0;  // 0 "男", 1 "女"
        bool isPublic = false;
        QString address;
    };
    using Check = std::function<bool(const Texts&)>;

    explicit RegisterDialog(Check check, QWidget* parent = nullptr);
    Texts texts() const;

    QLineEdit* nicknameEdit() const { return nickname_; }
    QLineEdit* realNameEdit() const { return realName_; }
    QLineEdit* phoneEdit() const { return phone_; }
    QLineEdit* passwordEdit() const { return password_; }
    QLineEdit* addressEdit() const { return address_; }
    QComboBox* sexBox() const { return sex_; }
    QCheckBox* publicBox() const { return public_; }
    QPushButton* startButton() const { return start_; }

signals:
    // The refusal box is about to be shown (tests close it).
    void refused();

private:
    Check check_;
    QLineEdit* nickname_;
    QLineEdit* realName_;
    QLineEdit* phone_;
    QLineEdit* password_;
    QComboBox* sex_;
    QCheckBox* public_;
    QLineEdit* address_;
    QPushButton* start_;
};
