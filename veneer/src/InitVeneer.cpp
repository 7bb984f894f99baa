#include "veneer/InitVeneer.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QWidget>

#include "SkinStyle.h"

namespace veneer {

namespace {
CInitVeneer* gInstalled = nullptr;
}

CInitVeneer::CInitVeneer(QObject* parent)
    : QObject(parent), theme_(std::make_unique<SkinTheme>()) {}

CInitVeneer::~CInitVeneer() {
    UnInstallSkin();
    if (gInstalled == this) gInstalled = nullptr;
}

SkinStyle* CInitVeneer::skinStyle() const {
    return static_cast<SkinStyle*>(style_.data());
}

CInitVeneer* CInitVeneer::current() {
    return gInstalled;
}

bool CInitVeneer::InstallSkin(const QString& path) {
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    if (gInstalled && gInstalled != this) {
        lastError_ = QStringLiteral("another skin is installed");
        return false;
    }
    if (installed()) return ChangeSkin(path);
    auto theme = std::make_unique<SkinTheme>();
    theme->setHue(hue_);
    if (!theme->load(path, &lastError_)) return false;
    lastError_.clear();
    theme_ = std::move(theme);

    baseStyleName_ = QApplication::style()->name();
    basePalette_ = QApplication::palette();
    QStyle* base = QStyleFactory::create(baseStyleName_);
    if (!base) base = QStyleFactory::create(QStringLiteral("Fusion"));
    auto* style = new SkinStyle(base, theme_.get());
    style_ = style;
    gInstalled = this;
    // Setting the style polishes every existing widget through it.
    QApplication::setStyle(style);
    QApplication::setPalette(theme_->palette());
    qApp->installEventFilter(this);
    for (QWidget* w : QApplication::allWidgets()) hook(w);
    return true;
}

bool CInitVeneer::ChangeSkin(const QString& path) {
    if (!installed()) return InstallSkin(path);
    auto theme = std::make_unique<SkinTheme>();
    theme->setHue(hue_);
    if (!theme->load(path, &lastError_)) return false;
    lastError_.clear();
    // The style draws from the new theme before the old one goes.
    skinStyle()->setTheme(theme.get());
    theme_ = std::move(theme);
    applyTheme();
    return true;
}

void CInitVeneer::ModifyHue(int percent) {
    hue_ = percent;
    theme_->setHue(percent);
    if (installed()) applyTheme();
}

void CInitVeneer::applyTheme() {
    // Labels take their colours again; the palette change repaints every
    // window and its children.
    for (const SkinWnd& wnd : std::as_const(windows_)) {
        if (wnd.type != kTypeStatic) continue;
        skinStyle()->unpolish(wnd.widget);
        skinStyle()->polish(wnd.widget);
    }
    QApplication::setPalette(theme_->palette());
    // Widgets with a style sheet keep the palette they were polished with
    // until their sheet is applied again.
    for (QWidget* w : QApplication::allWidgets())
        if (!w->styleSheet().isEmpty()) w->setStyleSheet(w->styleSheet());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) top->update();
}

void CInitVeneer::UnInstallSkin() {
    if (!installed()) return;
    qApp->removeEventFilter(this);
    windows_.clear();
    // The application owns the style and deletes it on the change.
    QStyle* plain = QStyleFactory::create(baseStyleName_);
    if (plain) {
        QApplication::setStyle(plain);
    } else {
        QApplication::setStyle(baseStyleName_);
    }
    QApplication::setPalette(basePalette_);
    style_ = nullptr;
    if (gInstalled == this) gInstalled = nullptr;
}

bool CInitVeneer::HookWindow(QWidget* widget) {
    return gInstalled && gInstalled->hook(widget);
}

bool CInitVeneer::hook(QWidget* widget) {
    if (!widget || windows_.contains(widget)) return false;
    const int type = veneer::GetWindowType(widget);
    if (!isSkinnedType(type)) return false;
    windows_.insert(widget, SkinWnd{widget, type});
    connect(widget, &QObject::destroyed, this,
            [this](QObject* gone) { windows_.remove(static_cast<QWidget*>(gone)); });
    widget->setAttribute(Qt::WA_Hover);
    return true;
}

const SkinWnd* CInitVeneer::FindSkinWnd(const QWidget* widget) const {
    const auto it = windows_.constFind(widget);
    return it == windows_.cend() ? nullptr : &it.value();
}

bool CInitVeneer::RemoveWnd(const QWidget* widget) {
    return windows_.remove(widget) > 0;
}

bool CInitVeneer::eventFilter(QObject* watched, QEvent* event) {
    // Every widget is polished once before it is first shown: the moment to
    // hook the ones created after the skin was installed.
    if (event->type() == QEvent::Polish && watched->isWidgetType())
        hook(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

}  // namespace veneer
