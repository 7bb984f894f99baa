#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

// Shows a conversation log read-only. Logs are GBK text; the viewer decodes
// them, so they read correctly whatever editor the desktop would pick. A
// button hands the raw file to the desktop's opener for people who want it.
class LogViewer : public QDialog {
    Q_OBJECT
public:
    explicit LogViewer(QWidget* parent = nullptr);

    // Loads a log file; false with a reason the user can read when it cannot
    // be opened.
    bool load(const QString& path, QString* error);
    QString text() const;
    QString path() const { return path_; }

    // Opens a viewer for the file, or tells the user why it cannot.
    static void open(const QString& path, QWidget* parent);

private:
    QPlainTextEdit* view_;
    QString path_;
};
