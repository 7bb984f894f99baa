#pragma once

#include <QFrame>
#include <QString>

class QToolButton;

// Popup grid of the hundred faces; reports the chosen face's code ("00".."99")
// and closes. Stands where the chat window's "表情" button asks for a face.
class FacePicker : public QFrame {
    Q_OBJECT
public:
    static constexpr int kColumns = 10;
    static constexpr int kFaces = 100;

    explicit FacePicker(QWidget* parent = nullptr);

    // Shows the popup with its top-left corner at a screen position, kept on screen.
    void showAt(const QPoint& topLeft);
    QToolButton* button(int face) const;

signals:
    void faceChosen(const QString& code);
};
