#pragma once

#include <QDialog>

// Asks what to do with a picture file dropped on a chat window: send it as a
// file, insert it into the message, or nothing.
class PictureActionDialog : public QDialog {
    Q_OBJECT
public:
    enum class Action { Cancel, SendFile, InsertPicture };

    explicit PictureActionDialog(const QString& path, QWidget* parent = nullptr);
    Action action() const { return action_; }

private:
    Action action_ = Action::Cancel;
};
