/*
 * Shows one log file read-only in a window of its own. load() reads the whole file, converts it
 * from GBK with platform::gbk::toUtf8 and puts the text in the view. The open button passes the
 * remembered path to the desktop's opener. open() is the usual entry point: it builds a viewer
 * that deletes itself, loads the file, and then either shows the viewer or reports why it could
 * not.
 */
#include "LogViewer.h"

#include <platform/Gbk.h>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

LogViewer::LogViewer(QWidget* parent) : QDialog(parent, Qt::Window) {
    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* raw =
        buttons->addButton(QStringLiteral("用默认程序打开"), QDialogButtonBox::ActionRole);
    raw->setObjectName(QStringLiteral("openRaw"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(raw, &QPushButton::clicked, this, [this] {
        // path_ is set only by a successful load(), so the button opens the file currently shown.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path_)))
            QMessageBox::warning(this, QStringLiteral("提示"),
                                 QStringLiteral("没有可以打开此文件的程序:\n%1").arg(path_));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addWidget(buttons);
    resize(560, 480);
}

bool LogViewer::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开聊天记录文件 %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray raw = file.readAll();
    // Set only after the open has succeeded, so a failed load keeps the previous path and title.
    path_ = path;
    QString text = QString::fromStdString(platform::gbk::toUtf8(raw.toStdString()));
    // CRLF pairs become single newlines, so each line break in the file counts once in the view.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    view_->setPlainText(text);
    // The view starts scrolled to the end of the log.
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
    setWindowTitle(QStringLiteral("聊天记录 - %1").arg(QFileInfo(path).fileName()));
    return true;
}

QString LogViewer::text() const {
    return view_->toPlainText();
}

void LogViewer::open(const QString& path, QWidget* parent) {
    auto* viewer = new LogViewer(parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    QString error;
    // A viewer that failed to load was never shown, so it is deleted here rather than left to
    // WA_DeleteOnClose.
    if (!viewer->load(path, &error)) {
        delete viewer;
        QMessageBox::warning(parent, QStringLiteral("提示"), error);
        return;
    }
    viewer->show();
}
