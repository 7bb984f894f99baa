#pragma once

#include <clientcore/session/ClientSession.h>
#include <clientcore/session/UpdateChecker.h>

#include <QObject>

class QWidget;

// The windows' side of the session's update check (run once after the first
// login): a newer version in the update list brings the new-version notice; only the user's yes
// downloads the files, and the folder holding them is then offered to be opened. Nothing downloaded
// is run.
class UpdateNotice : public QObject {
    Q_OBJECT
public:
    UpdateNotice(clientcore::ClientSession* session, QWidget* window, QObject* parent = nullptr);
    clientcore::UpdateChecker* checker() const { return checker_; }

private:
    clientcore::ClientSession* session_;
    QWidget* window_;
    clientcore::UpdateChecker* checker_;
};
