#pragma once

#include <QString>

class QWidget;

// The client's message boxes, each with its fixed text, caption and icon.
// Informational ones are not shown while "免打扰" is on (the caller passes it).
namespace Notices {

// Stop icon, caption "提示"; then the caller ends the process.
void connectFailed(QWidget* parent);
// Exclamation, "登陆失败".
void loginFailed(QWidget* parent);
// "失去网络连接".
void connectionLost(QWidget* parent, bool quiet);
// "确定删除(%s-%s)吗" / "确定彻底删除(%s-%s)吗", Yes/No; true on Yes.
bool confirmDelete(QWidget* parent, const QString& group, const QString& name, bool forEver);
// "组名不能过长", stop icon.
void groupNameTooLong(QWidget* parent);
// "%s已是你好友", exclamation.
void alreadyFriend(QWidget* parent, const QString& account);
// "%s拒绝加为好友", exclamation, unless quiet.
void requestRefused(QWidget* parent, const QString& name, bool quiet);
// "%s将你从联系列表中删除" unless quiet.
void removedByOther(QWidget* parent, const QString& name, bool quiet);
// "%s将你拉入黑名单删除" unless quiet.
void blacklistedByOther(QWidget* parent, const QString& name, bool quiet);
// "请更新到新版本,下载地址:" + address, information icon.
void newVersion(QWidget* parent, const QString& address);
// "为保证服务正常,两次图片发送间隔时间与等级有关,请稍等再发", exclamation.
void pictureTooSoon(QWidget* parent);
// "是否播放来自%s的魔法表情", Yes/No.
bool playEmoticons(QWidget* parent, const QString& name);

// Texts, for the code and tests that need them without a box.
QString deleteQuestion(const QString& group, const QString& name, bool forEver);

}  // namespace Notices
