#pragma once
// The engine for client-supplied script: code run in a script world of the
// page apart from the page's own script (same document, separate globals).
// Injecting new code first removes every global the code before defined;
// the procedures are the functions the code defines at its top level. A page
// that loads a new document starts with an empty world, so the code is run
// there again before its first procedure call.

#include <QString>
#include <QStringList>

class QWebEnginePage;

namespace pagehook {

class ScriptWorld {
public:
    // Drops the code and its procedures (the engine's language was changed).
    void reset();
    // Runs code in page's world; true when it ran without error.
    bool inject(QWebEnginePage* page, const QString& code);
    // Calls procedure name with (document, args...). False without running
    // anything when the name is not a procedure of the code injected last.
    bool run(QWebEnginePage* page, const QString& name, const QStringList& args, QString* result);

    const QStringList& procedures() const { return procedures_; }
    // Empty after a success; "Error: <description>, <line text>; in line <n>".
    const QString& error() const { return error_; }
    void setError(const QString& text) { error_ = text; }

private:
    // Sets the error text from a failure the world reported.
    void fail(const QVariantMap& failure);
    // For a syntax error the world cannot place: the line, found by
    // parsing the code once more as a script of its own without running it.
    int syntaxErrorLine(QWebEnginePage* page);

    QString code_;
    int generation_ = 0;
    QStringList procedures_;
    QString error_;
};

// "Error: " + description + ", " + source text + "; in line " + line.
QString formatScriptError(const QString& description, const QString& sourceText, int line);

}  // namespace pagehook
