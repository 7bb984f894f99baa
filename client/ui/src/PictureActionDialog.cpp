/*
 * Asks what to do with one picture file: send it as a file, insert it as a picture, or cancel.
 * Each button stores its Action in action_ before closing the dialog, so after exec() the caller
 * reads the stored action. Cancel closes with reject, and the other two close with accept.
 */
#include "PictureActionDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PictureActionDialog::PictureActionDialog(const QString& path, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("图片文件操作选择"));
    // The label shows only the file name; the tooltip keeps the full path.
    auto* name = new QLabel(QFileInfo(path).fileName(), this);
    name->setObjectName(QStringLiteral("fileName"));
    name->setToolTip(path);
    auto* buttons = new QHBoxLayout;
    const struct {
        const char* name;
        const char* text;
        Action action;
    } defs[] = {{"sendFile", "发送文件", Action::SendFile},
                {"insertPicture", "插入图片", Action::InsertPicture},
                {"cancel", "取消", Action::Cancel}};
    for (const auto& def : defs) {
        auto* b = new QPushButton(QString::fromUtf8(def.text), this);
        b->setObjectName(QString::fromLatin1(def.name));
        // Copied out of the table so that the lambda captures the value itself.
        const Action action = def.action;
        connect(b, &QPushButton::clicked, this, [this, action] {
            action_ = action;
            if (action == Action::Cancel) {
                reject();
            } else {
                accept();
            }
        });
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addLayout(buttons);
}
