/*
 * Shows the server link's encryption state as coloured text. setSecurity rewrites text, colour and
 * tooltip together, and the constructor starts in the unencrypted state.
 */
#include "LinkBadge.h"

LinkBadge::LinkBadge(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("linkBadge"));
    setSecurity(false, {});
}

void LinkBadge::setSecurity(bool encrypted, const QString& detail) {
    encrypted_ = encrypted;
    setText(encrypted ? QStringLiteral("已加密") : QStringLiteral("未加密"));
    setStyleSheet(encrypted ? QStringLiteral("color: #1a7f37;")
                            : QStringLiteral("color: #b35900;"));
    // detail appears only in the encrypted tooltip; when unencrypted it is ignored.
    setToolTip(encrypted ? QStringLiteral("与服务器的连接已加密\n") + detail
                         : QStringLiteral("与服务器的连接未加密"));
}
