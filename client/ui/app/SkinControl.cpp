/*
 * Drives a skin library loaded at run time through four entry points, which are resolved once on
 * the first apply that needs them. apply turns a name into a file under skins/, sets the hue, then
 * loads the file. skin_ and hue_ change only when the load succeeds. attach keeps a SkinMenu and
 * this object in step and writes every choice to the INI settings file.
 */
#include "SkinControl.h"

#include <clientcore/common/Diagnostics.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include "SkinMenu.h"

SkinControl::SkinControl(const QString& programFolder, const QString& settingsFile, QObject* parent)
    : QObject(parent), folder_(programFolder), settingsFile_(settingsFile) {}

QString SkinControl::skinFile(const QString& name) const {
    // A setting names a file beside the program, never a path elsewhere.
    static const QRegularExpression kWord(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // "blue_2" passes this test. "../x" or a name of 65 characters fails and gets an empty path,
    // which apply treats as a missing file.
    if (!kWord.match(name).hasMatch()) return {};
    return folder_ + QStringLiteral("skins/") + name + QStringLiteral(".skn");
}

bool SkinControl::resolve() {
    // load_ also marks that all four entry points were resolved, because it is set back to null
    // whenever any of them is missing.
    if (load_) return true;
    library_.setFileName(folder_ + QStringLiteral("veneer"));
    if (!library_.load()) {
        qCWarning(clientcore::lcUi) << "no skin library:" << library_.errorString();
        return false;
    }
    load_ = reinterpret_cast<bool (*)(const char*)>(library_.resolve("LoadSkin"));
    modifyHue_ = reinterpret_cast<void (*)(int)>(library_.resolve("ModifyHue"));
    uninstall_ = reinterpret_cast<void (*)()>(library_.resolve("UnInstallSkin"));
    lastError_ = reinterpret_cast<const char* (*)()>(library_.resolve("LastSkinError"));
    if (load_ && modifyHue_ && uninstall_ && lastError_) return true;
    qCWarning(clientcore::lcUi) << "the skin library lacks its entry points";
    load_ = nullptr;
    return false;
}

bool SkinControl::apply(const QString& name, int hue) {
    QElapsedTimer clock;
    clock.start();
    if (name.isEmpty()) {
        // With no name, the library uninstalls the skin only if it was resolved. skin_ is cleared
        // either way and hue_ is kept.
        if (load_) uninstall_();
        skin_.clear();
        return true;
    }
    const QString file = skinFile(name);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        qCWarning(clientcore::lcUi) << "no skin file for" << name;
        return false;
    }
    // On failure, skin_ and hue_ keep their old values.
    if (!resolve()) return false;
    // The hue first: the skin's pictures are derived once, already shaded.
    modifyHue_(hue);
    if (!load_(QFile::encodeName(file).constData())) {
        qCWarning(clientcore::lcUi) << "skin" << file << "refused:" << lastError_();
        return false;
    }
    skin_ = name;
    hue_ = hue;
    qCInfo(clientcore::lcUi) << "skin" << name << "hue" << hue << "applied in" << clock.elapsed()
                             << "ms";
    return true;
}

void SkinControl::attach(SkinMenu* menu) {
    menu->setCurrent(skin_, hue_);
    connect(menu, &SkinMenu::skinChosen, this, [this, menu](const QString& name) {
        // The menu is reset from skin_ either way, so a refused choice puts the menu back on the
        // skin that is in use.
        if (apply(name, hue_)) save();
        menu->setCurrent(skin_, hue_);
    });
    connect(menu, &SkinMenu::hueChosen, this, [this](int percent) {
        // The hue is stored and saved even with no skin. It reaches the library only while a skin
        // is active; otherwise the next apply from the menu uses it.
        hue_ = percent;
        if (load_ && !skin_.isEmpty()) modifyHue_(percent);
        save();
    });
}

void SkinControl::save() const {
    // With an empty settings path, choices are not kept.
    if (settingsFile_.isEmpty()) return;
    QSettings ini(settingsFile_, QSettings::IniFormat);
    ini.setValue(QStringLiteral("skin/name"), skin_);
    ini.setValue(QStringLiteral("skin/hue"), hue_);
}
