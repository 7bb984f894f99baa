#pragma once
// A small label that says whether the link to the server is encrypted; its
// tooltip tells how (protocol and the server certificate's fingerprint).

#include <QLabel>

class LinkBadge : public QLabel {
    Q_OBJECT
public:
    explicit LinkBadge(QWidget* parent = nullptr);
    void setSecurity(bool encrypted, const QString& detail);
    bool encrypted() const { return encrypted_; }

private:
    bool encrypted_ = false;
};
