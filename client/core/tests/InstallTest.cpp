// The installed client's asset folder and its start-at-login entry.
#include <clientcore/common/Autostart.h>
#include <clientcore/common/InstallLayout.h>

#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace clientcore;

// An empty share/zevi does not count as an installation, while one that holds a Faces folder does;
// otherwise assetFolder falls back to the program's own folder.
TEST(InstallLayout, InstalledAssetsFirstThenBesideTheProgram) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // A build tree: nothing under share/, the assets are beside the program.
    EXPECT_EQ(assetFolder(bin), bin);
    // An empty share/zevi is no installation.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("usr/share/zevi"))));
    // A trailing slash on the program folder still yields the plain bin path, so the comparison
    // doesn't depend on how the caller spelled the folder.
    EXPECT_EQ(assetFolder(bin + QStringLiteral("/")), bin);
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("usr/share/zevi/Faces"))));
    EXPECT_EQ(assetFolder(bin), root.filePath(QStringLiteral("usr/share/zevi")));
}

TEST(Autostart, EntryIsWrittenAndRemoved) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    Autostart autostart(home.path());
    // The entry is a desktop file under autostart/ in the given base folder; passing a temporary
    // folder keeps the test away from the user's real entry.
    EXPECT_EQ(autostart.entryFile(), home.filePath(QStringLiteral("autostart/zevi.desktop")));
    EXPECT_FALSE(autostart.enabled());
    // Disabling when there is no entry counts as success, so callers can turn it off without
    // checking first.
    EXPECT_TRUE(autostart.setEnabled(false, QStringLiteral("/usr/bin/zevi")));  // nothing to remove
    ASSERT_TRUE(autostart.setEnabled(true, QStringLiteral("/usr/bin/zevi")));
    EXPECT_TRUE(autostart.enabled());
    QFile entry(autostart.entryFile());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The newlines on both sides require Exec to be a whole line of its own, not a prefix of a
    // longer value.
    EXPECT_TRUE(entry.readAll().contains("\nExec=/usr/bin/zevi\n"));
    entry.close();
    // Removing the entry needs no program path.
    ASSERT_TRUE(autostart.setEnabled(false, {}));
    EXPECT_FALSE(autostart.enabled());
    // An autostart folder that is a file: reported, not ignored.
    QFile blocker(home.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With a regular file as the base folder, no autostart folder can be made beneath it, and
    // setEnabled must report that with false.
    EXPECT_FALSE(Autostart(blocker.fileName()).setEnabled(true, QStringLiteral("/usr/bin/zevi")));
}

// The Exec line quotes what the desktop entry format reserves.
TEST(Autostart, ExecLineQuoting) {
    // Each row pairs a program path with the Exec value expected, in C++ escapes: a space only
    // adds quotes, a quote becomes \\" inside quotes, $ becomes \\$, % doubles to %% with no
    // quotes, and one backslash becomes four inside quotes.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/usr/bin/zevi"), QStringLiteral("/usr/bin/zevi")},
        {QStringLiteral("/opt/my apps/zevi"), QStringLiteral("\"/opt/my apps/zevi\"")},
        {QStringLiteral("/opt/a\"b/zevi"), QStringLiteral("\"/opt/a\\\\\"b/zevi\"")},
        {QStringLiteral("/opt/$HOME/zevi"), QStringLiteral("\"/opt/\\\\$HOME/zevi\"")},
        {QStringLiteral("/opt/100%/zevi"), QStringLiteral("/opt/100%%/zevi")},
        {QStringLiteral("/opt/a\\b/zevi"), QStringLiteral("\"/opt/a\\\\\\\\b/zevi\"")},
    };
    for (const auto& [program, exec] : cases) {
        const QString text = Autostart::entryText(program);
        EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + exec + QStringLiteral("\n")))
            << program.toStdString() << "\n"
            << text.toStdString();
    }
    // The desktop's own checker accepts the entry, where it is installed.
    const QString validate =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The skip comes after the string checks, so those results already stand when the validator is
    // missing.
    if (validate.isEmpty()) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) missing";
    QTemporaryDir dir;
    for (const auto& [program, exec] : cases) {
        QFile file(dir.filePath(QStringLiteral("zevi.desktop")));
        // Each row reuses one file name, so Truncate keeps a shorter entry from ending in bytes
        // left by the previous row.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Autostart::entryText(program).toUtf8());
        file.close();
        QProcess check;
        check.start(validate, {file.fileName()});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0)
            << program.toStdString() << ": " << check.readAllStandardOutput().toStdString();
    }
}
