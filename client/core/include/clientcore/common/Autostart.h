#pragma once
// Starting the client when the user logs in to the desktop: an XDG autostart
// entry, $XDG_CONFIG_HOME/autostart/zevi.desktop. The entry is the setting:
// it exists while the option is on.

#include <QString>

namespace clientcore {

class Autostart {
public:
    // configHome: the XDG configuration folder; empty = the user's.
    explicit Autostart(const QString& configHome = {});

    QString entryFile() const { return entry_; }
    bool enabled() const;
    // Writes the entry that starts `program`, or removes it. False when the
    // file could not be written or removed.
    bool setEnabled(bool on, const QString& program) const;

    // The entry's text for `program` (its Exec line quoted as the desktop
    // entry format asks).
    static QString entryText(const QString& program);

private:
    QString entry_;
};

}  // namespace clientcore
