#pragma once
// Skinning every widget of the program: InstallSkin loads a skin file,
// puts a proxy style over the platform's style and an event filter on the
// application, and hooks each widget as it is polished (and those that
// exist already) into the list of skinned windows. Everything runs on the
// thread of the QApplication; there is one installed skin per process.

#include <QHash>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <memory>

#include "SkinTheme.h"
#include "WindowTypes.h"

class QWidget;

namespace veneer {

class SkinStyle;

// One skinned widget: its window type names the skin object it is drawn from.
struct SkinWnd {
    QWidget* widget = nullptr;
    int type = kTypeNone;
};

class CInitVeneer : public QObject {
    Q_OBJECT
public:
    explicit CInitVeneer(QObject* parent = nullptr);
    ~CInitVeneer() override;

    // Loads a skin file and skins every widget; false with lastError() (and
    // nothing changed) for a file that cannot be read or is damaged.
    bool InstallSkin(const QString& path);
    // Loads another skin file and repaints every window with it; a file that
    // cannot be read leaves the current skin in place and returns false.
    bool ChangeSkin(const QString& path);
    // Scales the hue of every picture and colour of the skin (100: as
    // drawn) and repaints every window.
    void ModifyHue(int percent);
    // Puts the platform's style back and forgets every skinned widget.
    void UnInstallSkin();

    // Skins one widget with the installed skin; false when none is
    // installed or the widget's type is not skinned.
    static bool HookWindow(QWidget* widget);
    static int GetWindowType(const QWidget* widget) { return veneer::GetWindowType(widget); }

    const SkinWnd* FindSkinWnd(const QWidget* widget) const;
    bool RemoveWnd(const QWidget* widget);
    int skinnedCount() const { return int(windows_.size()); }

    bool installed() const { return style_ != nullptr; }
    const QString& lastError() const { return lastError_; }
    const SkinTheme& theme() const { return *theme_; }
    int hue() const { return hue_; }

    // The installed instance, or null.
    static CInitVeneer* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hook(QWidget* widget);
    void applyTheme();

    std::unique_ptr<SkinTheme> theme_;
    SkinStyle* skinStyle() const;

    QPointer<QStyle> style_;  // owned by the application
    QString baseStyleName_;
    QPalette basePalette_;
    QHash<const QWidget*, SkinWnd> windows_;
    QString lastError_;
    int hue_ = 100;
};

}  // namespace veneer
