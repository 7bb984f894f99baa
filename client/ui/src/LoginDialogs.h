#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// Animates a progress bar 0, 1, 2, 3, 4, 0, ... every 200 ms while logging in
// or registering.
class BarAnimation : public QObject {
    Q_OBJECT
public:
    explicit BarAnimation(QProgressBar* bar);
    void start();
    // Stops with the bar at the given position.
    void stop(int position);
    bool isRunning() const;

private:
    QProgressBar* bar_;
    QTimer* timer_;
};

// "登陆": account box with the numbers used before, password, login, cancel
// and register buttons. Enter logs in; cancel, Esc and closing reject.
class LinkBadge;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(const QStringList& history, QWidget* parent = nullptr);

    QString account() const;
    QString password() const;
    // Every entry of the account box, in box order.
    QStringList boxEntries() const;

    QComboBox* accountBox() const { return accountBox_; }
    QLineEdit* passwordEdit() const { return passwordEdit_; }
    QPushButton* loginButton() const { return loginButton_; }
    QPushButton* registerButton() const { return registerButton_; }
    QProgressBar* bar() const { return bar_; }
    LinkBadge* linkBadge() const { return linkBadge_; }

    // "注册" is offered once a registration service is attached.
    void setRegistrationAvailable(bool on);
    // A registration runs: the bar moves, "登陆" and "取消" are disabled and
    // "注册" is hidden for the rest of this dialog's life.
    void registrationStarted();
    // The bar stops full and "登陆" and "取消" work again.
    void registrationFinished();

signals:
    void registerClicked();

private:
    BarAnimation* animation_;
    LinkBadge* linkBadge_;
    QComboBox* accountBox_;
    QLineEdit* passwordEdit_;
    QPushButton* loginButton_;
    QPushButton* cancelButton_;
    QPushButton* registerButton_;
    QProgressBar* bar_;
};

// The small frameless window shown while the login runs: an icon, the text
// "正在登陆请稍候..." and an animated bar.
class LoginProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginProgressDialog(QWidget* parent = nullptr);
    // Shows the dialog centred and starts the animation.
    void begin();
    // Stops the animation and hides.
    void finish();
    QProgressBar* bar() const { return bar_; }
    BarAnimation* animation() const { return animation_; }

private:
    QProgressBar* bar_;
    BarAnimation* animation_;
};
