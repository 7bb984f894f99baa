/*
 * Builds kFaces tool buttons in a kColumns-wide grid inside a Qt::Popup frame. Each button carries
 * a two-digit code; a click hides the popup and then emits faceChosen with that code.
 */
#include "FacePicker.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QToolButton>

#include "AssetPaths.h"

FacePicker::FacePicker(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(1);
    for (int face = 0; face < kFaces; ++face) {
        auto* b = new QToolButton(this);
        // The code is zero-padded to two digits, so face 7 is "07" at row 0, column 7, and face 42
        // is "42" at row 4, column 2.
        const QString code = QStringLiteral("%1").arg(face, 2, 10, QLatin1Char('0'));
        b->setObjectName(QStringLiteral("face") + code);
        b->setIcon(QIcon(AssetPaths::faceFile(face)));
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        const QString name = AssetPaths::faceName(face);
        b->setToolTip(name.isEmpty() ? QStringLiteral("\\") + code : name);
        connect(b, &QToolButton::clicked, this, [this, code] {
            hide();
            emit faceChosen(code);
        });
        grid->addWidget(b, face / kColumns, face % kColumns);
    }
}

QToolButton* FacePicker::button(int face) const {
    // The same "face" plus two-digit code object name is used to find a button; an unknown number
    // gives nullptr.
    return findChild<QToolButton*>(QStringLiteral("face%1").arg(face, 2, 10, QLatin1Char('0')));
}

void FacePicker::showAt(const QPoint& topLeft) {
    // adjustSize runs first so that width() and height() are real before clamping. The screen
    // under the point is used, or the primary screen if there is none. std::max keeps clamp's low
    // bound at or below its high bound when the popup is larger than the screen.
    adjustSize();
    QPoint p = topLeft;
    if (const QScreen* screen = QGuiApplication::screenAt(topLeft)
                                    ? QGuiApplication::screenAt(topLeft)
                                    : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        p.setX(std::clamp(p.x(), area.left(), std::max(area.left(), area.right() - width())));
        p.setY(std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(p);
    show();
}
