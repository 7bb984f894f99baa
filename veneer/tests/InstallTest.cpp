// Installing a skin on real widgets: the window types of a widget tree,
// hooking widgets that exist and that come later, painting buttons from
// their skin object with its fall-backs, changing skin and hue, refusing a
// damaged file and going back to plain Qt.
#include <veneer/InitVeneer.h>
#include <veneer/SkinFile.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>

using namespace veneer;

namespace {

// Has its own Q_OBJECT, so its meta-object reports a class name other than QPushButton; the
// window-type test still expects it to be classed as a button.
class OwnButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

QString skinPath(const char* name) {
    return QStringLiteral(VENEER_SKINS_DIR "/%1").arg(QLatin1String(name));
}

// What the skin draws for a button state at a point of a w x h button.
QRgb drawnAt(const SkinTheme& theme, int state, QSize size, QPoint at) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const auto* button = theme.object<CButtonSkin>("Button");
    theme.draw(p, button->drawnEntry(state)->image, img.rect());
    p.end();
    return img.pixel(at);
}

QRgb grabbedAt(QWidget* w, QPoint at) {
    return w->grab().toImage().pixel(at);
}

// The window's surface may round a blended colour by one step.
bool near(QRgb a, QRgb b) {
    // Only red, green and blue are compared, each within 2; alpha is ignored.
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

}  // namespace

// QtTest runs each private slot as one test, in the order they are declared, inside the
// QApplication that QTEST_MAIN creates.
class InstallTest : public QObject {
    Q_OBJECT
private slots:
    void windowTypesOfAWidgetTree();
    void installHooksExistingAndLaterWidgets();
    void buttonsArePaintedFromTheSkinAndFollowSkinAndHue();
    void buttonStatesFallBackToEntryZeroThenToAFrame();
    void aDamagedFileIsRefusedAndLeavesPlainQt();
};

void InstallTest::windowTypesOfAWidgetTree() {
    QMainWindow main;
    auto* central = new QWidget(&main);
    main.setCentralWidget(central);
    auto* tabs = new QTabWidget(central);
    auto* tree = new QTreeWidget(central);
    auto* splitter = new QSplitter(central);
    const struct {
        QWidget* widget;
        int type;
    } kCases[] = {
        {&main, kTypeFrame},
        {central, kTypeNone},
        {new QPushButton(central), kTypeButton},
        {new OwnButton(central), kTypeButton},
        {new QCheckBox(central), kTypeButton},
        {new QLineEdit(central), kTypeEdit},
        {new QTextBrowser(central), kTypeEdit},
        {new QComboBox(central), kTypeComboBox},
        {new QListWidget(central), kTypeListBox},
        {new QScrollBar(central), kTypeScrollBar},
        {new QLabel(central), kTypeStatic},
        {new QKeySequenceEdit(central), kTypeHotKey},
        {new QTableWidget(central), kTypeListCtrl},
        {tree, kTypeTree},
        {tree->header(), kTypeHeader},
        {new QDateEdit(central), kTypeDateTime},
        {new QSpinBox(central), kTypeSpin},
        {tabs, kTypeTab},
        {tabs->findChild<QTabBar*>(), kTypeTab},
        {new QProgressBar(central), kTypeProgress},
        {new QSlider(central), kTypeSlider},
        {main.statusBar(), kTypeStatusBar},
        {main.addToolBar(QStringLiteral("t")), kTypeToolBar},
        {splitter, kTypeSplitter},
        {new QDialog(&main), kTypeDialog},
    };
    // GetWindowType is static and needs no installed skin. The cases cover a plain child with no
    // type, a subclass, widgets Qt makes inside others (the tree's header, the tab widget's bar)
    // and the main window's status and tool bars.
    for (const auto& c : kCases) {
        QVERIFY(c.widget);
        QCOMPARE(CInitVeneer::GetWindowType(c.widget), c.type);
    }
    // A top-level window of the program's own class is a frame.
    QWidget own;
    QCOMPARE(CInitVeneer::GetWindowType(&own), int(kTypeFrame));
    // Having a type does not make a widget skinned; the splitter's type is known but not skinned.
    QVERIFY(!isSkinnedType(kTypeSplitter));
}

void InstallTest::installHooksExistingAndLaterWidgets() {
    // The style's name is kept so the end of the test can show that uninstalling restores it.
    const QString before = QApplication::style()->name();
    QDialog dialog;
    auto* ok = new QPushButton(QStringLiteral("确定"), &dialog);
    auto* plain = new QWidget(&dialog);
    CInitVeneer veneer;
    QVERIFY2(veneer.InstallSkin(skinPath("light.skn")), qPrintable(veneer.lastError()));
    QCOMPARE(CInitVeneer::current(), &veneer);
    // Widgets that existed before the install are hooked, except the plain child, whose type is
    // none.
    QVERIFY(veneer.FindSkinWnd(&dialog));
    QCOMPARE(veneer.FindSkinWnd(ok)->type, int(kTypeButton));
    QVERIFY(!veneer.FindSkinWnd(plain));

    // Made after the install: hooked when it is polished.
    auto* later = new QLineEdit(&dialog);
    QVERIFY(!veneer.FindSkinWnd(later));
    // Showing the dialog polishes the new line edit, which is when it gets hooked.
    dialog.show();
    QVERIFY(veneer.FindSkinWnd(later));
    const int count = veneer.skinnedCount();
    // Deleting a hooked widget drops its record on its own, with no call to RemoveWnd.
    delete later;
    QCOMPARE(veneer.skinnedCount(), count - 1);
    QVERIFY(veneer.RemoveWnd(ok));
    QVERIFY(!veneer.FindSkinWnd(ok));
    QVERIFY(CInitVeneer::HookWindow(ok));
    QVERIFY(!CInitVeneer::HookWindow(ok));  // once only

    // Uninstalling clears every record, resets current() and puts the old style back; with nothing
    // installed, HookWindow then refuses.
    veneer.UnInstallSkin();
    QCOMPARE(veneer.skinnedCount(), 0);
    QCOMPARE(CInitVeneer::current(), nullptr);
    QCOMPARE(QApplication::style()->name(), before);
    QVERIFY(!CInitVeneer::HookWindow(ok));
}

void InstallTest::buttonsArePaintedFromTheSkinAndFollowSkinAndHue() {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("发送"), &window);
    button->setGeometry(10, 10, 80, 26);
    window.resize(120, 60);
    const QPoint edge(1, 13);  // on the left border, away from the text
    CInitVeneer veneer;
    QVERIFY(veneer.InstallSkin(skinPath("light.skn")));
    // The reference comes from the theme, not the widget; the grab must match it within the
    // tolerance of near().
    const QRgb light = drawnAt(veneer.theme(), kButtonNormal, button->size(), edge);
    QVERIFY(near(grabbedAt(button, edge), light));

    // The check below expects hue 50 to halve the HSL hue of the drawn colour: a hue of 200 would
    // become 100, give or take one.
    veneer.ModifyHue(50);
    const QRgb hued = drawnAt(veneer.theme(), kButtonNormal, button->size(), edge);
    QVERIFY(hued != light);
    QVERIFY(near(grabbedAt(button, edge), hued));
    QVERIFY(std::abs(QColor(hued).hslHue() - QColor(light).hslHue() / 2) <= 1);

    // The hue goes back to 100 before the skin changes; the dark colour is then drawn from the new
    // theme under that setting.
    veneer.ModifyHue(100);
    QVERIFY(veneer.ChangeSkin(skinPath("dark.skn")));
    const QRgb dark = drawnAt(veneer.theme(), kButtonNormal, button->size(), edge);
    QVERIFY(dark != light);
    QVERIFY(near(grabbedAt(button, edge), dark));
    // Posted events are delivered before the window's palette is read, since the test expects it
    // to carry the new skin's window colour.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(window.palette().color(QPalette::Window), veneer.theme().colour(kColourWindow));

    // A disabled button is drawn from its own entry.
    button->setEnabled(false);
    QVERIFY(near(grabbedAt(button, edge),
                 drawnAt(veneer.theme(), kButtonDisabled, button->size(), edge)));
}

void InstallTest::buttonStatesFallBackToEntryZeroThenToAFrame() {
    // A skin whose button has a picture for state 0 only, and one whose
    // button has none.
    QTemporaryDir dir;
    // A 12 x 12 opaque red picture, encoded as PNG in memory, becomes the skin file's only image.
    QImage picture(12, 12, QImage::Format_ARGB32);
    picture.fill(qRgb(200, 40, 40));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    // Writes a skin with a single button object named "Button" into the temporary directory. Only
    // withPicture gives entry 0 a picture; every other entry stays empty.
    auto write = [&](bool withPicture, const QString& name) {
        CSkinFile f;
        SkinImage image;
        image.setName("b.png");
        image.data.assign(png.begin(), png.end());
        f.images.push_back(image);
        // These two colours only show when no entry has a picture: the test expects blue at the
        // corner pixel and green at (3,3).
        f.settings.colours[kColourButtonHighlight] = 0x0000FF;
        f.settings.colours[kColourInactiveCaption] = 0x00FF00;
        ObjectEntry e;
        e.type = kButtonObject;
        auto button = std::make_unique<CButtonSkin>();
        button->name = "Button";
        if (withPicture) button->entries[0].image.setImage("b.png");
        e.object = std::move(button);
        f.objects.push_back(std::move(e));
        const QString path = dir.filePath(name);
        f.save(path.toStdString());
        return path;
    };
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("x"), &window);
    button->setGeometry(0, 0, 60, 24);
    // Disabled, the button asks for its disabled entry, which has no picture, so red at (2,2)
    // shows the fall-back to entry 0.
    button->setEnabled(false);
    CInitVeneer veneer;
    QVERIFY(veneer.InstallSkin(write(true, QStringLiteral("entry0.skn"))));
    // The picture is opaque, so the colour is compared exactly rather than with near().
    QCOMPARE(grabbedAt(button, QPoint(2, 2)), qRgb(200, 40, 40));

    QVERIFY(veneer.ChangeSkin(write(false, QStringLiteral("none.skn"))));
    // With no picture in any entry, the button is drawn as a frame in the skin's two colours.
    QCOMPARE(grabbedAt(button, QPoint(0, 0)), qRgb(0, 0, 255));
    QCOMPARE(grabbedAt(button, QPoint(3, 3)), qRgb(0, 255, 0));
}

void InstallTest::aDamagedFileIsRefusedAndLeavesPlainQt() {
    const QString before = QApplication::style()->name();
    QTemporaryDir dir;
    QFile good(skinPath("light.skn"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.skn"));
    QFile out(cut);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Only the first half of light.skn is written, so the read runs out partway through.
    out.write(bytes.left(bytes.size() / 2));
    out.close();

    CInitVeneer veneer;
    // The install fails with a reason, leaves nothing installed and leaves the application style
    // untouched.
    QVERIFY(!veneer.InstallSkin(cut));
    QVERIFY(veneer.lastError().contains(QStringLiteral("file ends inside")));
    QVERIFY(!veneer.installed());
    QCOMPARE(QApplication::style()->name(), before);

    // Installed, a damaged file keeps the skin it has.
    QVERIFY(veneer.InstallSkin(skinPath("dark.skn")));
    // The palette is kept so the test can show that a failed change leaves it alone.
    const QColor window = QApplication::palette().color(QPalette::Window);
    // The failed change keeps the dark skin installed and its palette in place.
    QVERIFY(!veneer.ChangeSkin(cut));
    QVERIFY(veneer.installed());
    QCOMPARE(QApplication::palette().color(QPalette::Window), window);
    // A missing file fails as well, with an error that it cannot be opened.
    QVERIFY(!veneer.ChangeSkin(dir.filePath(QStringLiteral("missing.skn"))));
    QVERIFY(veneer.lastError().contains(QStringLiteral("cannot open")));
}

// Creates the QApplication and runs every slot. The moc include is needed because the Q_OBJECT
// classes are declared in this .cpp file.
QTEST_MAIN(InstallTest)
#include "InstallTest.moc"
