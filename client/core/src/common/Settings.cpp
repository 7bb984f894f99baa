#include <clientcore/common/Settings.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace clientcore {

namespace {

struct Default {
    const char* key;
    const char* value;
};

// The deployment defaults. Server addresses point at a server on this machine
// until a deployment sets its own.
constexpr Default kDefaults[] = {
    {"server/address", "127.0.0.1"},
    {"server/port", "5242"},
    {"server/application", "game"},
    {"server/object", "VUvovEV"},
    // The link inside TLS (see LinkTrust): on by default, with its own port;
    // a fingerprint an operator hands out pins the server's certificate
    // ahead, and an authority file of the operator's own CA vouches for it.
    {"server/tls", "1"},
    {"server/tlsPort", "5243"},
    {"server/fingerprint", ""},
    {"server/authorityFile", ""},
    {"server/systemStore", "1"},
    {"login/clientKind", "PC"},
    {"login/commandLinePassword", "zv"},
    {"media/address", "127.0.0.1"},
    {"media/port", "8000"},
    {"media/echoCancellation", "1"},
    {"media/microphone", ""},
    {"media/speaker", ""},
    {"media/camera", ""},
    {"media/answerTimeoutMs", "60000"},
    {"timing/callEndWaitMs", "500"},
    {"web/serviceUrl", "http://127.0.0.1:8080/VovuZorive.asmx"},
    {"web/serviceNamespace", "http://zevi.example/"},
    {"web/serviceAccount", "zevisvc"},
    {"web/servicePassword", "zv42"},
    {"web/homePage", "http://127.0.0.1:8080/default.aspx"},
    {"web/showBrowserPane", "1"},
    {"web/downloadPage", "http://127.0.0.1:8080/talk/zk.htm"},
    {"web/emoticonCatalogue", "http://127.0.0.1:8080/MF/Default.aspx"},
    {"web/emoticonBase", "http://127.0.0.1:8080/MF/"},
    {"web/updateList", "http://127.0.0.1:8080/update/UpdateList.aspx"},
    {"paths/program", ""},
    {"paths/data", ""},
    {"paths/received", ""},
    {"paths/temp", ""},
    {"paths/player", ""},
    {"ui/desktopNotifications", "1"},
    {"timing/keepAliveMs", "30000"},
    {"timing/reconnectMs", "30000"},
    {"timing/recoveryWaitMs", "5000"},
    {"timing/loginCompletedDelayMs", "800"},
    {"timing/exitDelayMs", "500"},
    {"timing/blinkMs", "500"},
    {"timing/callWaitMs", "10000"},
    {"skin/name", "light"},
    {"skin/hue", "100"},
    {"debug/verbose", "0"},
    {"debug/logMessageText", "0"},
};

}  // namespace

ClientSettings::ClientSettings() {
    for (const Default& d : kDefaults)
        values_.insert(QString::fromLatin1(d.key), QString::fromLatin1(d.value));
}

QString ClientSettings::defaultConfigFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("zevi/zevi.ini"));
}

bool ClientSettings::loadIni(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    QSettings ini(path, QSettings::IniFormat);
    for (const QString& key : ini.allKeys()) {
        if (!isKnownKey(key)) continue;
        // The INI reader splits an unquoted value at its commas; a setting is one text.
        const QVariant v = ini.value(key);
        values_[key] = v.metaType().id() == QMetaType::QStringList
                           ? v.toStringList().join(QLatin1Char(','))
                           : v.toString();
    }
    return ini.status() == QSettings::NoError;
}

bool ClientSettings::set(const QString& key, const QString& value) {
    if (!isKnownKey(key)) return false;
    values_[key] = value;
    return true;
}

QString ClientSettings::value(const QString& key) const {
    return values_.value(key);
}

bool ClientSettings::isKnownKey(const QString& key) {
    for (const Default& d : kDefaults) {
        if (key == QLatin1String(d.key)) return true;
    }
    return false;
}

QStringList ClientSettings::knownKeys() {
    QStringList keys;
    for (const Default& d : kDefaults) keys << QString::fromLatin1(d.key);
    return keys;
}

int ClientSettings::intValue(const QString& key) const {
    return values_.value(key).toInt();
}

}  // namespace clientcore
