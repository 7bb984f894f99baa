#pragma once
// The client's command line: options start with "--" and never count as the
// account; the first plain argument is the account number to log in with.

#include <clientcore/common/Settings.h>

#include <QPair>
#include <QString>
#include <QStringList>

namespace clientcore {

struct StartOptions {
    QString configFile;                        // --config FILE (empty: the default file)
    QList<QPair<QString, QString>> overrides;  // --set key=value, in order
    QString account;                           // plain argument; empty: show the login dialog
    bool verbose = false;                      // --verbose: the detailed diagnostic log

    // Parses the arguments after the program name. Accepts "--config FILE",
    // "--config=FILE", "--set key=value", "--set=key=value" and "--verbose". Returns false
    // with a reason for an unknown option, a missing value or an unknown key.
    static bool parse(const QStringList& arguments, StartOptions* out, QString* error);

    // Builds the settings: defaults, then the INI file, then every --set.
    ClientSettings settings() const;
    // Sets up the diagnostic log: verbose with --verbose or the setting
    // "debug/verbose"; message texts only with "debug/logMessageText".
    void applyDiagnostics(const ClientSettings& settings) const;
};

}  // namespace clientcore
