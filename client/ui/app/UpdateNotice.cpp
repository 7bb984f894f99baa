/*
 * Turns the update checker's three signals into non-modal message boxes over the given window: a
 * new-version question, a finished download with an offer to open its folder, and a failure
 * warning. A download starts only from Yes in the first box. Every box deletes itself when closed.
 */
#include "UpdateNotice.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

UpdateNotice::UpdateNotice(clientcore::ClientSession* session, QWidget* window, QObject* parent)
    : QObject(parent), session_(session), window_(window), checker_(&session->updates()) {
    // The version string is ignored; the text shows the download page from the settings.
    connect(checker_, &clientcore::UpdateChecker::newVersion, this, [this](const QString&) {
        auto* box = new QMessageBox(
            QMessageBox::Information, QStringLiteral("提示"),
            QStringLiteral("请更新到新版本,下载地址:") + session_->settings().downloadPage(),
            QMessageBox::Yes | QMessageBox::No, window_);
        box->setInformativeText(QStringLiteral("现在下载新版本?"));
        // The boxes are shown with show() rather than exec(), so they do not block the caller.
        // WA_DeleteOnClose frees each one.
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this](int answer) {
            // Any answer other than Yes, including closing the box, does nothing.
            if (answer == QMessageBox::Yes) checker_->download();
        });
        box->show();
    });
    connect(checker_, &clientcore::UpdateChecker::downloaded, this,
            [this](const QString& folder, const QStringList& files) {
                auto* box = new QMessageBox(
                    QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("新版本已下载:") + files.join(QStringLiteral(", ")),
                    QMessageBox::Open | QMessageBox::Close, window_);
                box->setAttribute(Qt::WA_DeleteOnClose);
                // folder is captured by value, so the lambda keeps its own copy until the box is
                // answered.
                connect(box, &QMessageBox::finished, this, [folder](int answer) {
                    // The folder is shown; the files are not run.
                    if (answer == QMessageBox::Open)
                        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
                });
                box->show();
            });
    connect(checker_, &clientcore::UpdateChecker::downloadFailed, this, [this] {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("提示"),
                                    QStringLiteral("下载新版本失败"), QMessageBox::Ok, window_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });
}
