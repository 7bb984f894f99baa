#pragma once
// Every setting of the client with its default, read from an INI file and
// overridden from the command line.

#include <QMap>
#include <QString>
#include <QStringList>

namespace clientcore {

// One client's settings. Keys are "group/name" texts (the INI layout);
// values are kept as text and read through the typed accessors below.
class ClientSettings {
public:
    // All keys with their defaults.
    ClientSettings();

    // The INI file read when no --config is given:
    // $XDG_CONFIG_HOME/zevi/zevi.ini.
    static QString defaultConfigFile();

    // Reads every known key present in an INI file; unknown keys are ignored.
    // A missing file leaves the settings unchanged and returns false.
    bool loadIni(const QString& path);
    // Sets one known key. False (and nothing changed) for an unknown key.
    bool set(const QString& key, const QString& value);
    QString value(const QString& key) const;
    static bool isKnownKey(const QString& key);
    static QStringList knownKeys();

    // Messaging server.
    QString serverAddress() const { return value("server/address"); }
    quint16 serverPort() const { return static_cast<quint16>(intValue("server/port")); }
    QString applicationName() const { return value("server/application"); }
    QString shareObjectName() const { return value("server/object"); }
    QString clientKind() const { return value("login/clientKind"); }
    // The password sent when an account number is given on the command line.
    QString commandLinePassword() const { return value("login/commandLinePassword"); }

    // Media relay.
    QString mediaAddress() const { return value("media/address"); }
    quint16 mediaPort() const { return static_cast<quint16>(intValue("media/port")); }
    // Echo cancellation and noise suppression of the microphone (1 on, 0 off).
    bool echoCancellation() const { return intValue("media/echoCancellation") != 0; }
    // Devices by name; empty means the system's default.
    QString microphone() const { return value("media/microphone"); }
    QString speaker() const { return value("media/speaker"); }
    QString camera() const { return value("media/camera"); }
    // An offer neither answered nor withdrawn is given up after this long.
    int answerTimeoutMs() const { return intValue("media/answerTimeoutMs"); }
    // The pause after ending a call before going offline.
    int callEndWaitMs() const { return intValue("timing/callEndWaitMs"); }

    // Web addresses and the directory service account.
    QString serviceUrl() const { return value("web/serviceUrl"); }
    QString serviceNamespace() const { return value("web/serviceNamespace"); }
    QString serviceAccount() const { return value("web/serviceAccount"); }
    QString servicePassword() const { return value("web/servicePassword"); }
    QString homePage() const { return value("web/homePage"); }
    // The start page pane at the bottom of the main window (0: hidden, and
    // the browser is never started).
    bool showBrowserPane() const { return intValue("web/showBrowserPane") != 0; }
    QString downloadPage() const { return value("web/downloadPage"); }
    QString emoticonCatalogue() const { return value("web/emoticonCatalogue"); }
    QString emoticonBase() const { return value("web/emoticonBase"); }
    // The list of update files checked after login.
    QString updateList() const { return value("web/updateList"); }

    // Folders; empty means the default of ClientPaths.
    QString programFolder() const { return value("paths/program"); }
    QString dataFolder() const { return value("paths/data"); }
    QString receivedFolder() const { return value("paths/received"); }
    QString tempFolder() const { return value("paths/temp"); }
    // The emoticon player, started with a movie's path; empty means the
    // program "Flickmote" in the program folder.
    QString playerProgram() const { return value("paths/player"); }
    // Desktop notifications of arrivals while their chat window is not active.
    bool desktopNotifications() const { return intValue("ui/desktopNotifications") != 0; }

    // Intervals in milliseconds.
    int keepAliveMs() const { return intValue("timing/keepAliveMs"); }
    int reconnectMs() const { return intValue("timing/reconnectMs"); }
    int recoveryWaitMs() const { return intValue("timing/recoveryWaitMs"); }
    int loginCompletedDelayMs() const { return intValue("timing/loginCompletedDelayMs"); }
    int exitDelayMs() const { return intValue("timing/exitDelayMs"); }
    int blinkMs() const { return intValue("timing/blinkMs"); }
    int callWaitMs() const { return intValue("timing/callWaitMs"); }

    // The skin: the name of a file "skins/<name>.skn" beside the program
    // ("light", "dark"; empty: no skin) and its hue in percent (100: as drawn).
    QString skinName() const { return value("skin/name"); }
    int skinHue() const { return intValue("skin/hue"); }

    // The diagnostic log: every area's steps (as --verbose does), and the
    // texts of messages in it (off: only their length is logged).
    bool verboseLog() const { return intValue("debug/verbose") != 0; }
    bool logMessageText() const { return intValue("debug/logMessageText") != 0; }

    int intValue(const QString& key) const;

private:
    QMap<QString, QString> values_;
};

}  // namespace clientcore
