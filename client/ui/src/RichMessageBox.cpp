/*
 * A QTextEdit used both as the message input box and as the message display. When
 * registersPictures_ is set, each picture inserted for sending gets a marker number stored in its
 * image format, and split uses it to cut the document, in order, into text and picture segments.
 * Face images carry their code instead, which split and messageText put back into the text. For
 * display, appendColored, appendWithFaces and appendImage add text and images at the end, turning
 * a backslash followed by two digits into a face image. keyPressEvent catches the same code typed
 * by hand, and dropped or pasted files and images go out through filesReceived and imageReceived
 * instead of being inserted.
 */
#include "RichMessageBox.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMovie>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QUrl>
#include <QUuid>

#include "AssetPaths.h"

namespace {

// Format property holding the marker number of a registered picture.
constexpr int kMarkerProperty = QTextFormat::UserProperty + 1;
// Format property holding the code a face image stands for in the sent text.
constexpr int kFaceCodeProperty = QTextFormat::UserProperty + 2;
// A picture wider than this many pixels is shown scaled down to this width.
constexpr int kMaxImageWidth = 320;

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Plain text of a fragment as it is sent: images left out, line separators
// and block ends as "\r\n", no-break spaces as spaces.
QString sendableText(const QString& text) {
    // Example: "a" + U+2028 + "b" gives "a\r\nb", and a no-break space becomes a plain space.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // U+FFFC stands for an image in the document text, so images add nothing here.
        if (c == QChar::ObjectReplacementCharacter) continue;
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QLatin1Char('\n')) {
            out += QStringLiteral("\r\n");
        } else if (c == QChar::Nbsp) {
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

// A fragment as it is sent: a coded face image gives its code once per image,
// everything else its sendable text.
QString fragmentText(const QTextFragment& fragment) {
    const QTextCharFormat fmt = fragment.charFormat();
    const QString code =
        fmt.isImageFormat() ? fmt.property(kFaceCodeProperty).toString() : QString();
    if (code.isEmpty()) return sendableText(fragment.text());
    // Adjacent equal face images can share one fragment; two of them have text of size 2, so the
    // code is written twice.
    return code.repeated(fragment.text().size());
}

void showImageError(QWidget* parent, const QString& text) {
    // Not modal: a picture that cannot be shown must not stop the caller.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("提示"), text, QMessageBox::Ok,
                                parent);
    // The box deletes itself when closed, so nothing needs to keep track of it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

}  // namespace

RichMessageBox::RichMessageBox(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setDefaultColor(Qt::black);
    // Messages carry their own colours (black text, green and blue headers),
    // so the paper stays white under every skin, a dark one included.
    QPalette paper = palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    setPalette(paper);
}

void RichMessageBox::setDefaultColor(const QColor& color) {
    // The colour is kept so embed can give it back to text typed after an image.
    defaultColor_ = color;
    QTextCharFormat fmt;
    fmt.setForeground(color);
    setCurrentCharFormat(fmt);
}

QString RichMessageBox::resourceName(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    const QString name = url.toString();
    // The file URL is both the resource key and the image name; loaded_ makes each file be read
    // and registered only once, and later embeds reuse it.
    if (loaded_.contains(name)) return name;
    loaded_.insert(name);
    QImageReader reader(path);
    // An image count other than 1, including 0 when the count is unknown, is handled as an
    // animation; the QMovie is owned by this box and replaces the resource on each frame.
    if (reader.supportsAnimation() && reader.imageCount() != 1) {
        // Animated GIFs: the document's image is replaced by every new frame.
        auto* movie = new QMovie(path, QByteArray(), this);
        connect(movie, &QMovie::frameChanged, this, [this, movie, url](int) {
            document()->addResource(QTextDocument::ImageResource, url, movie->currentImage());
            viewport()->update();
        });
        movie->start();
    }
    document()->addResource(QTextDocument::ImageResource, url, QImage(path));
    return name;
}

bool RichMessageBox::embed(const QString& path, int marker, const QString& faceCode) {
    QImageReader reader(path);
    // canRead checks only that the file can be decoded, so bad files are refused before anything
    // is inserted.
    if (!reader.canRead()) {
        showImageError(this, reader.errorString());
        return false;
    }
    QTextCursor cursor = textCursor();
    QTextCharFormat textFormat = cursor.charFormat();
    // Right after an image the cursor's format is the image format; a fresh one with the default
    // colour is used for the following text instead.
    if (textFormat.isImageFormat()) {
        textFormat = QTextCharFormat();
        textFormat.setForeground(defaultColor_);
    }
    QTextImageFormat fmt;
    fmt.setName(resourceName(path));
    // Large pictures are shown scaled down to a readable width; the file is sent unchanged.
    const QSize size = reader.size();
    // Example: 800x600 gets width 320 and height 600 * 320 / 800 = 240.
    if (size.width() > kMaxImageWidth) {
        fmt.setWidth(kMaxImageWidth);
        fmt.setHeight(static_cast<double>(size.height()) * kMaxImageWidth / size.width());
    }
    fmt.setVerticalAlignment(QTextCharFormat::AlignBottom);
    // Marker 0 means unregistered; split then handles the image as text.
    if (marker > 0) fmt.setProperty(kMarkerProperty, marker);
    if (!faceCode.isEmpty()) {
        fmt.setProperty(kFaceCodeProperty, faceCode);
        fmt.setToolTip(faceCode);
    }
    cursor.insertImage(fmt);
    // Text typed after the image keeps the text format instead of the image's.
    cursor.setCharFormat(textFormat);
    setTextCursor(cursor);
    setCurrentCharFormat(textFormat);
    ensureCursorVisible();
    viewport()->update();
    return true;
}

void RichMessageBox::registerPicture(const QString& path, QTextCursor& cursor, int* marker) {
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    *marker = nextMarker_++;
    pictures_.append({*marker, path});
}

bool RichMessageBox::insertImage(const QString& path) {
    // Without registration the picture is only shown, with marker 0, and split never sends it as a
    // picture.
    if (!registersPictures_) return embed(path, 0);
    if (!QImageReader(path).canRead()) {
        // A picture that cannot be shown is not registered either, so nothing of
        // it can reach the text that is sent.
        showImageError(this, QImageReader(path).errorString());
        return false;
    }
    QTextCursor cursor = textCursor();
    int marker = 0;
    registerPicture(path, cursor, &marker);
    // registerPicture has moved the cursor to the end, so a registered picture is always added
    // after the existing content.
    return embed(path, marker);
}

bool RichMessageBox::insertFaceImage(const QString& path, const QString& code) {
    return embed(path, 0, code);
}

// The JPEG file is named by a fresh UUID, and its path is returned; the result is empty if the
// image is null, the save fails or the insert fails.
QString RichMessageBox::insertCapturedPicture(const QImage& image) {
    const QString path =
        QDir::temp().filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".jpg"));
    if (image.isNull() || !image.save(path, "JPG")) return {};
    return insertImage(path) ? path : QString();
}

// Example: "hi", a registered picture, then " there" gives Text "hi", Picture path, Text "there";
// only the final text run is trimmed.
QList<RichMessageBox::Segment> RichMessageBox::split() {
    QList<Segment> out;
    QString run;
    bool firstBlock = true;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A break is added before every block after the first, so a document of N blocks gets N-1
        // "\r\n".
        if (!firstBlock) run += QStringLiteral("\r\n");
        firstBlock = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat fmt = fragment.charFormat();
            const int marker = fmt.isImageFormat() ? fmt.property(kMarkerProperty).toInt() : 0;
            const auto picture =
                std::find_if(pictures_.cbegin(), pictures_.cend(),
                             [marker](const Picture& p) { return p.marker == marker; });
            // An image whose marker is 0 or no longer in pictures_ is added as text, where only a
            // face code survives.
            if (marker <= 0 || picture == pictures_.cend()) {
                run += fragmentText(fragment);
                continue;
            }
            // One fragment may hold several equal images; each is one picture.
            for (int i = 0; i < fragment.text().size(); ++i) {
                if (!run.isEmpty()) out.append({Segment::Kind::Text, run});
                run.clear();
                out.append({Segment::Kind::Picture, picture->path});
            }
        }
    }
    // Trimming only the last run removes the trailing line breaks left by Ctrl+Enter and keeps the
    // spaces around pictures.
    run = run.trimmed();
    if (!run.isEmpty()) out.append({Segment::Kind::Text, run});
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    return out;
}

void RichMessageBox::resetPictures() {
    pictures_.clear();
    nextMarker_ = 1;
}

// A merge sets only the listed properties, so the font family and size chosen by the user stay.
void RichMessageBox::resetFormat() {
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(QColor(Qt::black));
    plain.setFontWeight(QFont::Normal);
    plain.setFontItalic(false);
    plain.setFontUnderline(false);
    plain.setFontStrikeOut(false);
    cursor.mergeCharFormat(plain);
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    setCurrentCharFormat(plain);
}

QString RichMessageBox::messageText() const {
    QString out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) out += QStringLiteral("\r\n");
        // Registered pictures add nothing here, since their placeholders are dropped; faces add
        // their codes.
        for (auto it = block.begin(); !it.atEnd(); ++it) out += fragmentText(it.fragment());
    }
    return out;
}

void RichMessageBox::appendColored(const QString& text, const QColor& color) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat fmt;
    fmt.setForeground(color);
    QString plain = text;
    // Example: "a\r\nb" becomes "a\nb", so a Windows line break gives one block break.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cursor.insertText(plain, fmt);
    setTextCursor(cursor);
}

bool RichMessageBox::appendWithFaces(const QString& text, const QColor& color) {
    bool shown = false;
    QString pending;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The two-digit check needs i + 2 within the text, so "\12" ending the text still counts;
        // a backslash without two digits after it stays as text.
        if (text[i] == QLatin1Char('\\') && i + 2 < text.size() && isAsciiDigit(text[i + 1]) &&
            isAsciiDigit(text[i + 2])) {
            appendColored(pending, color);
            pending.clear();
            // appendImage is called before "|| shown", so every face is shown even after an
            // earlier one succeeded; the result is true if any face was shown.
            shown = appendImage(AssetPaths::faceFileForCode(text.mid(i + 1, 2))) || shown;
            i += 2;
        } else {
            pending += text[i];
        }
    }
    appendColored(pending, color);
    return shown;
}

bool RichMessageBox::appendImage(const QString& path) {
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    return embed(path, 0);
}

void RichMessageBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        // A line break is typed as for Enter; the send request is posted so it
        // runs after it, and the send removes trailing line breaks.
        if (sendsOnCtrlEnter_)
            QMetaObject::invokeMethod(this, &RichMessageBox::sendRequested, Qt::QueuedConnection);
        // In a read-only box no line break is added, but the send request is still posted.
        if (!isReadOnly()) textCursor().insertBlock();
        ensureCursorVisible();
        return;
    }
    const QString typed = event->text();
    // Keys with no text or several characters, and every key in a read-only box, get the default
    // handling.
    if (typed.size() != 1 || isReadOnly()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typed[0];
    // The selection start is taken before the key is handled, so it is where the typed character
    // will land.
    const int pos = textCursor().selectionStart();
    if (c == QLatin1Char('\\')) {
        QTextEdit::keyPressEvent(event);
        backslashPos_ = pos;
        rememberedDigit_ = QChar();
        return;
    }
    if (!isAsciiDigit(c)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // Example: a backslash typed at 5, then "1" at 6 (distance 1, remembered) and "2" at 7
    // (distance 2) insert the face for "12"; in "\a1" the "1" is at distance 2 with nothing
    // remembered, so no face is inserted.
    const int distance = backslashPos_ >= 0 ? pos - backslashPos_ : -1;
    QTextEdit::keyPressEvent(event);
    if (distance == 1) {
        rememberedDigit_ = c;
        return;
    }
    if (distance == 2 && !rememberedDigit_.isNull()) {
        insertFaceImage(AssetPaths::faceFileForCode(QString(rememberedDigit_) + c));
    }
    // Any digit at another distance, or the second digit, ends the code, so a new backslash is
    // needed to start again.
    backslashPos_ = -1;
}

// Each action is enabled from the state when the menu is built; the menu belongs to parent.
QMenu* RichMessageBox::createEditMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const bool selection = textCursor().hasSelection();
    menu->addAction(QStringLiteral("撤销"), this, &QTextEdit::undo)
        ->setEnabled(document()->isUndoAvailable());
    menu->addSeparator();
    menu->addAction(QStringLiteral("剪切"), this, &QTextEdit::cut)->setEnabled(selection);
    menu->addAction(QStringLiteral("复制"), this, &QTextEdit::copy)->setEnabled(selection);
    menu->addAction(QStringLiteral("粘贴"), this, &QTextEdit::paste)->setEnabled(canPaste());
    menu->addAction(QStringLiteral("清除"), this, [this] { textCursor().removeSelectedText(); })
        ->setEnabled(selection);
    menu->addSeparator();
    menu->addAction(QStringLiteral("全选"), this, &QTextEdit::selectAll);
    menu->addSeparator();
    menu->addAction(QStringLiteral("字体"), this, &RichMessageBox::chooseFont);
    return menu;
}

void RichMessageBox::contextMenuEvent(QContextMenuEvent* event) {
    setFocus();
    QMenu* menu = createEditMenu(this);
    // exec blocks until the menu closes, so the menu can be deleted right after it.
    menu->exec(event->globalPos());
    delete menu;
}

void RichMessageBox::chooseFont() {
    QTextCursor cursor = textCursor();
    const QTextCharFormat current =
        cursor.hasSelection() ? cursor.charFormat() : currentCharFormat();
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, current.font(), this, QStringLiteral("字体"));
    if (!ok) return;
    // With no selection, the word under the cursor gets the font, and mergeCurrentCharFormat
    // applies it to text typed next; cancelling the dialog leaves everything as it was.
    if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
    QTextCharFormat fmt;
    fmt.setFont(font);
    cursor.mergeCharFormat(fmt);
    mergeCurrentCharFormat(fmt);
}

namespace {
QStringList localFiles(const QMimeData* source) {
    QStringList out;
    for (const QUrl& url : source->urls()) {
        // Only local files are kept; other URLs are dropped.
        if (url.isLocalFile()) out.append(url.toLocalFile());
    }
    return out;
}
}  // namespace

bool RichMessageBox::canInsertFromMimeData(const QMimeData* source) const {
    // While registering, any image or local file is accepted, so a drop is allowed and the
    // receiver of filesReceived or imageReceived decides what to do with it.
    if (registersPictures_ && (source->hasImage() || !localFiles(source).isEmpty())) return true;
    return QTextEdit::canInsertFromMimeData(source);
}

void RichMessageBox::insertFromMimeData(const QMimeData* source) {
    if (registersPictures_) {
        // Local files go first; image data is used only when the data holds no local file.
        const QStringList files = localFiles(source);
        if (!files.isEmpty()) {
            emit filesReceived(files);
            return;
        }
        if (source->hasImage()) {
            emit imageReceived(qvariant_cast<QImage>(source->imageData()));
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);
}
