#pragma once

#include <QLibrary>
#include <QObject>
#include <QString>

class SkinMenu;

// The program's skin: the skin library is loaded at run time from the
// program folder and given the file "skins/<name>.skn" beside the program.
// Without the library, or with a file that is missing or damaged, the
// windows stay unskinned. The choices of the "皮肤" menu are applied at once
// and kept in the settings file, which the next start applies.
class SkinControl : public QObject {
    Q_OBJECT
public:
    SkinControl(const QString& programFolder, const QString& settingsFile,
                QObject* parent = nullptr);

    // Applies a skin by name ("": none) with a hue in percent. False (and
    // the windows keep what they had) when it cannot be applied.
    bool apply(const QString& name, int hue);
    // Shows the current choice in the menu and follows what the user picks.
    void attach(SkinMenu* menu);

    QString skin() const { return skin_; }
    int hue() const { return hue_; }
    // The file of a skin name; empty for a name that is not a plain word.
    QString skinFile(const QString& name) const;

private:
    bool resolve();
    void save() const;

    QString folder_;
    QString settingsFile_;
    QLibrary library_;
    bool (*load_)(const char*) = nullptr;
    void (*modifyHue_)(int) = nullptr;
    void (*uninstall_)() = nullptr;
    const char* (*lastError_)() = nullptr;
    QString skin_;
    int hue_ = 100;
};
