#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextEdit>

class QMenu;
class QMovie;

// A rich text box that shows face images and pictures inline.
//
// Both boxes of a chat window are RichMessageBoxes: the history view and the
// input box. The input box registers every picture put into it by path (the
// pictures of a rich message), sends a send request on Ctrl+Enter and splits
// its content into text and picture segments. Registered pictures carry their
// marker number in the image's format, so no marker ever reaches the text.
class RichMessageBox : public QTextEdit {
    Q_OBJECT
public:
    struct Picture {
        int marker;
        QString path;
    };
    struct Segment {
        // Text; a face image (shown messages only); a picture.
        enum class Kind { Text, Face, Picture };
        Kind kind = Kind::Text;
        QString value;  // the text, or the image's file path
        bool operator==(const Segment&) const = default;
    };

    explicit RichMessageBox(QWidget* parent = nullptr);

    // Input box behaviour: register pictures and turn Ctrl+Enter into sendRequested().
    void setRegistersPictures(bool on) { registersPictures_ = on; }
    bool registersPictures() const { return registersPictures_; }
    void setSendsOnCtrlEnter(bool on) { sendsOnCtrlEnter_ = on; }

    // Default colour of new text (red in the history view, black in the input box).
    void setDefaultColor(const QColor& color);

    // Embeds the image of a file at the selection; in a box that registers
    // pictures it is registered and lands at the end of the text. False when
    // the file cannot be read as an image (a message box tells the user).
    bool insertImage(const QString& path);
    // Embeds a face image at the selection; never registers it. A face
    // chosen from the picker carries its code ("\\07"): the box shows only the
    // image, and the code stands in its place in the text that is sent.
    bool insertFaceImage(const QString& path, const QString& code = {});
    // Writes the bitmap as a JPEG file in the temporary folder and inserts it as
    // a registered picture. Returns the file path, empty on failure.
    QString insertCapturedPicture(const QImage& image);

    // Text and picture segments of the input box, in order (see the class comment).
    QList<Segment> split();
    // Forgets the registered pictures; the next marker is 1 again.
    void resetPictures();
    // Colours the whole text black with all effects cleared; caret at the end.
    void resetFormat();

    // The text as it is sent: line breaks as "\r\n", embedded images left out.
    QString messageText() const;

    // Appends text at the end in the given colour (history view).
    void appendColored(const QString& text, const QColor& color);
    // Appends a message body: face codes (a backslash and two digits) become
    // face images, everything else stays text. Returns true when an image was shown.
    bool appendWithFaces(const QString& text, const QColor& color);
    // Appends an image file at the end (history view pictures and faces).
    bool appendImage(const QString& path);

    const QList<Picture>& pictures() const { return pictures_; }
    int nextMarker() const { return nextMarker_; }

    // The edit menu with its seven items enabled for the current state.
    QMenu* createEditMenu(QWidget* parent);
    // Font dialog on the selection, or the word at the caret.
    void chooseFont();

signals:
    void sendRequested();
    // In a box that registers pictures: an image or local files were pasted or
    // dropped; the owner decides what enters the box.
    void imageReceived(const QImage& image);
    void filesReceived(const QStringList& paths);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool embed(const QString& path, int marker, const QString& faceCode = {});
    void registerPicture(const QString& path, QTextCursor& cursor, int* marker);
    QString resourceName(const QString& path);

    bool registersPictures_ = false;
    bool sendsOnCtrlEnter_ = false;
    int nextMarker_ = 1;
    QList<Picture> pictures_;
    int backslashPos_ = -1;
    QChar rememberedDigit_;
    QSet<QString> loaded_;
    QColor defaultColor_ = Qt::black;
};
