/*
 * Tests RichMessageBox as both the input box and the history view. It covers typed backslash face
 * codes turning into images, inserted and captured pictures, how split() cuts the contents into
 * text and picture segments, the picture markers, Ctrl+Enter, the edit menu, and appending history
 * text with faces. It also tests animated faces and FacePicker's choice signal. images() reports
 * each embedded image as "position:file name", so expectations show both where an image sits and
 * which file it is.
 */
#include <QApplication>
#include <QImageReader>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFragment>
#include <QToolButton>

#include "AssetPaths.h"
#include "FacePicker.h"
#include "RichMessageBox.h"

namespace {

// Names of the embedded images in text order, as "position:file name".
QStringList images(const RichMessageBox& box) {
    QStringList out;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        // Each image is its own fragment of one character, so its position is the document
        // position of that character.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat()) {
                out << QStringLiteral("%1:%2")
                           .arg(f.position())
                           .arg(QUrl(f.charFormat().toImageFormat().name()).fileName());
            }
        }
    }
    return out;
}

void type(QWidget* w, const QString& keys) {
    for (QChar c : keys) {
        // Character 0x08 in the key string is sent as a Backspace key, so data rows can put
        // backspaces among the typed characters.
        if (c == QChar(0x08)) {
            QTest::keyClick(w, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(w, QString(c));
        }
    }
}

using Segments = QList<RichMessageBox::Segment>;
using SegmentKind = RichMessageBox::Segment::Kind;

}  // namespace

class RichMessageBoxTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // An 8×8 red PNG shared by the picture tests.
    QString picture_;

private slots:
    void initTestCase() {
        // Face files are found relative to this folder, as with the 12.gif expected below and
        // faceFile(7).
        AssetPaths::setProgramFolder(QCoreApplication::applicationDirPath());
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        picture_ = dir_.filePath(QStringLiteral("pic.png"));
        QVERIFY(img.save(picture_));
    }

    void typedFaceCodes_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("expected");
        // A backslash and two digits add the face image right after the typed code, so "\\12" at
        // positions 0–2 puts 12.gif at 3. A third digit does not lengthen the code: "\\123" still
        // gives 12.gif. A letter, or digits with no backslash, give no image.
        QTest::newRow("backslash 1 2")
            << QStringLiteral("\\12") << QStringList{QStringLiteral("3:12.gif")};
        QTest::newRow("backspace in code")
            << QStringLiteral("\\1\b23") << QStringList{QStringLiteral("3:23.gif")};
        QTest::newRow("letter in code") << QStringLiteral("\\a5") << QStringList{};
        QTest::newRow("text around")
            << QStringLiteral("x\\05y") << QStringList{QStringLiteral("4:05.gif")};
        QTest::newRow("three digits")
            << QStringLiteral("\\123") << QStringList{QStringLiteral("3:12.gif")};
        QTest::newRow("digits without backslash") << QStringLiteral("12") << QStringList{};
    }
    void typedFaceCodes() {
        QFETCH(QString, keys);
        QFETCH(QStringList, expected);
        keys.replace(QLatin1Char('\b'), QChar(0x08));
        // Both with and without picture registering, faces never appear in pictures().
        for (bool history : {false, true}) {
            RichMessageBox box;
            box.setRegistersPictures(!history);
            type(&box, keys);
            QCOMPARE(images(box), expected);
            QVERIFY(box.pictures().isEmpty());
        }
    }

    void pictureLandsAtEndAndSplits() {
        RichMessageBox box;
        box.setRegistersPictures(true);
        type(&box, QStringLiteral("abXY"));
        QTextCursor c = box.textCursor();
        // The cursor is placed at 2, but the picture lands at the end, position 4. Text after it
        // is trimmed, from " cd " to "cd", and the cursor is at 0 once split() has run.
        c.setPosition(2);
        box.setTextCursor(c);
        QVERIFY(box.insertImage(picture_));
        QCOMPARE(images(box), QStringList{QStringLiteral("4:pic.png")});
        type(&box, QStringLiteral(" cd "));
        QCOMPARE(box.split(), (Segments{{SegmentKind::Text, "abXY"},
                                        {SegmentKind::Picture, picture_},
                                        {SegmentKind::Text, "cd"}}));
        QCOMPARE(box.textCursor().position(), 0);
    }

    void splitKeepsSpacesBeforePictureAndFacesInText() {
        RichMessageBox box;
        box.setRegistersPictures(true);
        type(&box, QStringLiteral("  a\\12 "));
        QVERIFY(box.insertImage(picture_));
        QVERIFY(box.insertImage(picture_));
        // Text before a picture keeps its leading and trailing spaces, and typed faces come back
        // as their "\\12" codes. The object replacement character of each picture never reaches
        // messageText().
        QCOMPARE(box.split(), (Segments{{SegmentKind::Text, "  a\\12 "},
                                        {SegmentKind::Picture, picture_},
                                        {SegmentKind::Picture, picture_}}));
        QVERIFY(!box.messageText().contains(QChar::ObjectReplacementCharacter));
    }

    void splitTextOnly() {
        RichMessageBox box;
        box.setRegistersPictures(true);
        // An empty box gives no segments. Text alone is trimmed on both ends.
        QCOMPARE(box.split(), Segments{});
        type(&box, QStringLiteral("  hi  "));
        QCOMPARE(box.split(), (Segments{{SegmentKind::Text, "hi"}}));
    }

    void markersRestartAfterReset() {
        RichMessageBox box;
        box.setRegistersPictures(true);
        QVERIFY(box.insertImage(picture_));
        QVERIFY(box.insertImage(picture_));
        // Markers number the registered pictures 1, 2 and so on. After clear() and
        // resetPictures(), numbering starts again at 1.
        QCOMPARE(box.pictures().last().marker, 2);
        box.clear();
        box.resetPictures();
        QVERIFY(box.insertImage(picture_));
        QCOMPARE(box.pictures().size(), 1);
        QCOMPARE(box.pictures().first().marker, 1);
    }

    void unreadablePictureIsNotRegistered() {
        RichMessageBox box;
        box.setRegistersPictures(true);
        // An unreadable file is refused and leaves no picture and no segment. Any top-level
        // message box is closed so it does not linger into later tests.
        QVERIFY(!box.insertImage(dir_.filePath(QStringLiteral("missing.png"))));
        QVERIFY(box.pictures().isEmpty());
        QCOMPARE(box.split(), Segments{});
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w)) w->close();
        }
    }

    void capturedPictureIsRegisteredJpeg() {
        RichMessageBox box;
        box.setRegistersPictures(true);
        QImage shot(20, 10, QImage::Format_RGB32);
        shot.fill(Qt::blue);
        // The captured image is written as a JPEG file whose path is returned and becomes the only
        // segment.
        const QString path = box.insertCapturedPicture(shot);
        QVERIFY(path.endsWith(QStringLiteral(".jpg")));
        QCOMPARE(QImageReader(path).format(), QByteArray("jpeg"));
        QCOMPARE(box.split(), (Segments{{SegmentKind::Picture, path}}));
        QFile::remove(path);
    }

    void ctrlEnterRequestsSendOnlyInInputBox() {
        RichMessageBox input, history;
        // Only the input box sends on Ctrl+Enter. The other box takes the key as a line break,
        // leaving "hi\r\n".
        input.setSendsOnCtrlEnter(true);
        QSignalSpy inputSpy(&input, &RichMessageBox::sendRequested);
        QSignalSpy historySpy(&history, &RichMessageBox::sendRequested);
        for (RichMessageBox* box : {&input, &history}) {
            QTest::keyClicks(box, QStringLiteral("hi"));
            QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
        }
        // wait() allows for the send signal arriving after the key event returns.
        QVERIFY(inputSpy.wait(1000));
        QCOMPARE(inputSpy.count(), 1);
        QCOMPARE(historySpy.count(), 0);
        QCOMPARE(history.messageText(), QStringLiteral("hi\r\n"));
    }

    void editMenuItemsAndEnabling() {
        RichMessageBox box;
        auto states = [&box] {
            // Each call builds a fresh parentless menu, which the unique_ptr deletes. "+" marks an
            // enabled action and "0" a disabled one.
            std::unique_ptr<QMenu> menu(box.createEditMenu(nullptr));
            QStringList out;
            for (QAction* a : menu->actions()) {
                out << (a->isSeparator() ? QStringLiteral("-")
                                         : a->text() + (a->isEnabled() ? "+" : "0"));
            }
            return out.join(QLatin1Char(' '));
        };
        // Paste depends on what the system clipboard holds, so its state is read from canPaste().
        QCOMPARE(states(), QStringLiteral("撤销0 - 剪切0 复制0 粘贴%1 清除0 - 全选+ - 字体+")
                               .arg(box.canPaste() ? "+" : "0"));
        QTest::keyClicks(&box, QStringLiteral("abc"));
        box.selectAll();
        QVERIFY(states().startsWith(QStringLiteral("撤销+ - 剪切+ 复制+")));
        QVERIFY(states().contains(QStringLiteral("清除+")));
    }

    void historyShowsFaceCodesAsImages() {
        RichMessageBox box;
        // Only "\\12" becomes a face, at position 1, and messageText() leaves it out. "\\x" and
        // "\\9", with a single digit at the end, stay as text. The result is true only when a face
        // was added.
        QVERIFY(box.appendWithFaces(QStringLiteral("a\\12b\\xc\\9"), Qt::black));
        QCOMPARE(images(box), QStringList{QStringLiteral("1:12.gif")});
        QCOMPARE(box.messageText(), QStringLiteral("ab\\xc\\9"));
        QVERIFY(!box.appendWithFaces(QStringLiteral("plain"), Qt::black));
    }

    void animatedFaceAnimates() {
        RichMessageBox box;
        box.resize(200, 100);
        box.show();
        // Face 7 is shown through a QMovie child, whose frame number must move past 0 within 3
        // seconds.
        QVERIFY(box.appendImage(AssetPaths::faceFile(7)));
        auto* movie = box.findChild<QMovie*>();
        QVERIFY(movie);
        QTRY_VERIFY_WITH_TIMEOUT(movie->currentFrameNumber() > 0, 3000);
    }

    void facePickerReportsCode() {
        FacePicker picker;
        QSignalSpy spy(&picker, &FacePicker::faceChosen);
        picker.showAt(QPoint(0, 0));
        // Clicking face 12 emits its code as the string "12" and hides the picker.
        picker.button(12)->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toString(), QStringLiteral("12"));
        QVERIFY(!picker.isVisible());
        // Tooltips name the faces, and no two faces share a name.
        QSet<QString> names;
        for (int face = 0; face < FacePicker::kFaces; ++face)
            names.insert(picker.button(face)->toolTip());
        QCOMPARE(names.size(), FacePicker::kFaces);
        QCOMPARE(picker.button(40)->toolTip(), QStringLiteral("赞"));
    }
};

QTEST_MAIN(RichMessageBoxTest)
#include "test_richmessagebox.moc"
