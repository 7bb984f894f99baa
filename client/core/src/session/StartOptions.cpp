/*
 * Reads the command line into StartOptions and turns those options into settings. parse walks the
 * arguments once. The first bare argument is the account and later bare ones are ignored.
 * --verbose, --config and --set are the only options, and any error ends the parse. settings loads
 * the ini file and then applies the --set pairs in command-line order. applyDiagnostics then sets
 * the logging switches from both sources.
 */
#include <clientcore/session/StartOptions.h>

#include <clientcore/common/Diagnostics.h>

namespace clientcore {

namespace {

// Takes the value of an option given as "--name=value" or "--name value".
bool optionValue(const QStringList& args, qsizetype& i, const QString& name, QString* value) {
    // For "--config=a.ini" the value is "a.ini". For "--config a.ini" the index moves past
    // "a.ini", so the loop does not see it again. The next argument is taken even when it begins
    // with "--".
    const QString& arg = args[i];
    const QString withEq = name + QLatin1Char('=');
    if (arg.startsWith(withEq)) {
        *value = arg.mid(withEq.size());
        return true;
    }
    // An option that is the last argument has no value.
    if (i + 1 >= args.size()) return false;
    *value = args[++i];
    return true;
}

}  // namespace

bool StartOptions::parse(const QStringList& arguments, StartOptions* out, QString* error) {
    // Results build in a local copy, so a failed parse leaves *out untouched; error is optional.
    StartOptions result;
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            if (result.account.isEmpty()) result.account = arg;
            continue;
        }
        QString value;
        if (arg == QLatin1String("--verbose")) {
            result.verbose = true;
        } else if (arg == QLatin1String("--config") || arg.startsWith(QLatin1String("--config="))) {
            // An empty file name, as in "--config=", is refused.
            if (!optionValue(arguments, i, QStringLiteral("--config"), &value) || value.isEmpty())
                return fail(QStringLiteral("--config needs a file"));
            result.configFile = value;
        } else if (arg == QLatin1String("--set") || arg.startsWith(QLatin1String("--set="))) {
            if (!optionValue(arguments, i, QStringLiteral("--set"), &value))
                return fail(QStringLiteral("--set needs key=value"));
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            // eq is -1 when there is no '=' and 0 when the key is empty, as in "=x". "a=" passes
            // with an empty value.
            if (eq <= 0) return fail(QStringLiteral("--set needs key=value: ") + value);
            const QString key = value.left(eq);
            if (!ClientSettings::isKnownKey(key))
                return fail(QStringLiteral("unknown setting: ") + key);
            result.overrides.append({key, value.mid(eq + 1)});
        } else {
            return fail(QStringLiteral("unknown option: ") + arg);
        }
    }
    *out = result;
    return true;
}

ClientSettings StartOptions::settings() const {
    ClientSettings s;
    // Without --config, the default file is read.
    s.loadIni(configFile.isEmpty() ? ClientSettings::defaultConfigFile() : configFile);
    for (const auto& [key, value] : overrides) s.set(key, value);
    return s;
}

void StartOptions::applyDiagnostics(const ClientSettings& s) const {
    // Verbose logging is on if either the command line or the settings ask for it.
    diagnostics::setVerbose(verbose || s.verboseLog());
    diagnostics::setMessageTextLogged(s.logMessageText());
}

}  // namespace clientcore
