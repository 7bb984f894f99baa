/*
 * Shows the client's fixed-text message boxes through two helpers, each box modal and captioned
 * "提示". box() shows an OK box with the given icon, and ask() shows a Yes/No question. Functions
 * taking a quiet flag show nothing when it is true, and deleteQuestion() builds the delete text
 * without showing a box.
 */
#include "Notices.h"

#include <QMessageBox>

namespace {
const QString kCaption = QStringLiteral("提示");

void box(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox m(icon, kCaption, text, QMessageBox::Ok, parent);
  // exec() blocks until the user dismisses the box.
  m.exec();
}

bool ask(QWidget* parent, const QString& text) {
  QMessageBox m(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No, parent);
  // Only Yes gives true; No, or dismissing the box any other way, gives false.
  return m.exec() == QMessageBox::Yes;
}
}  // namespace

namespace Notices {

void connectFailed(QWidget* parent) { box(parent, QMessageBox::Critical, QStringLiteral("与服务器物理连接失败")); }

void loginFailed(QWidget* parent) { box(parent, QMessageBox::Warning, QStringLiteral("登陆失败")); }

void connectionLost(QWidget* parent, bool quiet) {
  if (!quiet) box(parent, QMessageBox::Information, QStringLiteral("失去网络连接"));
}

QString deleteQuestion(const QString& group, const QString& name, bool forEver) {
  // The group fills %1 and the name fills %2: group "G" and name "N" give "确定删除(G-N)吗", or
  // "确定彻底删除(G-N)吗" when forEver is true.
  return (forEver ? QStringLiteral("确定彻底删除(%1-%2)吗") : QStringLiteral("确定删除(%1-%2)吗")).arg(group, name);
}

bool confirmDelete(QWidget* parent, const QString& group, const QString& name, bool forEver) {
  return ask(parent, deleteQuestion(group, name, forEver));
}

void groupNameTooLong(QWidget* parent) { box(parent, QMessageBox::Critical, QStringLiteral("组名不能过长")); }

void alreadyFriend(QWidget* parent, const QString& account) {
  box(parent, QMessageBox::Warning, QStringLiteral("%1已是你好友").arg(account));
}

void requestRefused(QWidget* parent, const QString& name, bool quiet) {
  if (!quiet) box(parent, QMessageBox::Warning, QStringLiteral("%1拒绝加为好友").arg(name));
}

void removedByOther(QWidget* parent, const QString& name, bool quiet) {
  if (!quiet) box(parent, QMessageBox::Information, QStringLiteral("%1将你从联系列表中删除").arg(name));
}

void blacklistedByOther(QWidget* parent, const QString& name, bool quiet) {
  if (!quiet) box(parent, QMessageBox::Information, QStringLiteral("%1将你拉入黑名单删除").arg(name));
}

void newVersion(QWidget* parent, const QString& address) {
  // The address is appended to the fixed text as it is, not passed through arg().
  box(parent, QMessageBox::Information, QStringLiteral("请更新到新版本,下载地址:") + address);
}

void pictureTooSoon(QWidget* parent) {
  box(parent, QMessageBox::Warning,
      QStringLiteral("为保证服务正常,两次图片发送间隔时间与等级有关,请稍等再发"));
}

bool playEmoticons(QWidget* parent, const QString& name) {
  return ask(parent, QStringLiteral("是否播放来自%1的魔法表情").arg(name));
}

}  // namespace Notices
