/*
 * Checks that ClientSettings starts from fixed deployment defaults, and that StartOptions::parse
 * loads an ini file first, then applies --set overrides and takes a trailing bare argument as the
 * account. It also checks that malformed command lines fail with an error text, and that
 * ClientPaths builds data, sound and face paths from the paths/data and paths/program settings.
 * Each test makes its own settings and temporary folders, so no state carries between tests.
 */
#include <clientcore/common/ClientPaths.h>
#include <clientcore/session/StartOptions.h>

#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace clientcore;

TEST(Settings, DefaultsAreTheDeploymentValues) {
    ClientSettings s;
    EXPECT_EQ(s.serverPort(), 5242);
    EXPECT_EQ(s.applicationName(), "game");
    EXPECT_EQ(s.shareObjectName(), "VUvovEV");
    EXPECT_EQ(s.clientKind(), "PC");
    EXPECT_EQ(s.mediaPort(), 8000);
    EXPECT_EQ(s.keepAliveMs(), 30000);
    EXPECT_EQ(s.reconnectMs(), 30000);
    // The password defaults are pinned by length only, so a changed value of the same size still
    // passes.
    EXPECT_EQ(s.commandLinePassword().size(), 2);
    // Only the tail of each address is fixed; the host part may differ without failing the test.
    EXPECT_TRUE(s.serviceUrl().endsWith("VovuZorive.asmx"));
    EXPECT_TRUE(s.homePage().endsWith("default.aspx"));
    EXPECT_TRUE(s.downloadPage().endsWith("talk/zk.htm"));
    EXPECT_EQ(s.servicePassword().size(), 4);
}

TEST(Settings, IniThenCommandLineOverride) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("zevi.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The ini holds an unknown key, bogus, under [server], and parse below still succeeds, so
    // unknown ini keys are ignored, while an unknown --set key fails in the next test.
    f.write(
        "[server]\naddress=10.9.8.7\nport=6000\nbogus=1\n[timing]\nkeepAliveMs=100\n"
        "[web]\nhomePage=http://h/default.aspx?a=1,2\n");
    f.close();

    StartOptions opts;
    QString error;
    // The ini is read before the --set overrides, so server/port goes from the ini's 6000 to 7000.
    // The "--set=key=value" form is accepted too, and the bare "12345" becomes the account.
    ASSERT_TRUE(StartOptions::parse(
        {"--config", ini, "--set", "server/port=7000", "--set=timing/blinkMs=20", "12345"}, &opts,
        &error))
        << error.toStdString();
    EXPECT_EQ(opts.account, "12345");
    const ClientSettings s = opts.settings();
    EXPECT_EQ(s.serverAddress(), "10.9.8.7");
    EXPECT_EQ(s.serverPort(), 7000);
    // No --set touches keepAliveMs, so it keeps the ini's 100.
    EXPECT_EQ(s.keepAliveMs(), 100);
    EXPECT_EQ(s.blinkMs(), 20);
    EXPECT_EQ(s.homePage(), "http://h/default.aspx?a=1,2");  // a comma is part of the value
}

TEST(Settings, CommandLineErrorsAndOptionsNeverCountAsAccount) {
    struct Case {
        QStringList args;
        bool ok;
        QString account;
    };
    // An absent --config file still parses, and --verbose is accepted while --loud is refused. A
    // --set with an unknown key, an empty key or no value fails, and so does --config with no
    // value.
    const Case cases[] = {
        {{}, true, ""},
        {{"--set", "paths/data=/x"}, true, ""},
        {{"--set", "paths/data=/x", "777"}, true, "777"},
        {{"--config=/nowhere.ini", "888"}, true, "888"},
        {{"--verbose", "777"}, true, "777"},
        {{"--loud"}, false, ""},
        {{"--set", "no/such=1"}, false, ""},
        {{"--set", "=1"}, false, ""},
        {{"--set"}, false, ""},
        {{"--config"}, false, ""},
    };
    for (const Case& c : cases) {
        StartOptions opts;
        QString error;
        EXPECT_EQ(StartOptions::parse(c.args, &opts, &error), c.ok)
            << c.args.join(' ').toStdString();
        if (c.ok) {
            EXPECT_EQ(opts.account, c.account) << c.args.join(' ').toStdString();
        } else {
            // On failure only a non-empty error is required; the account is not checked.
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(Paths, DataFolderIsCreatedWithItsSubfolders) {
    QTemporaryDir dir;
    ClientSettings s;
    // Both folders are set before ClientPaths is built from the settings.
    s.set("paths/data", dir.filePath("data"));
    s.set("paths/program", dir.filePath("prog"));
    ClientPaths paths(s);
    ASSERT_TRUE(paths.ensureDataFolders());
    EXPECT_TRUE(QDir(dir.filePath("data/VEVodur")).exists());
    EXPECT_TRUE(QDir(dir.filePath("data/RecvPic")).exists());
    // The account list lives in the data folder, while sounds and faces live under the program
    // folder.
    EXPECT_EQ(paths.accountListFile(), dir.filePath("data/LRecord.zk"));
    EXPECT_EQ(paths.soundFile(Sound::FriendOnline), dir.filePath("prog/sound/global.wav"));
    EXPECT_EQ(paths.soundFile(Sound::FriendOffline), dir.filePath("prog/sound/down.wav"));
    EXPECT_EQ(paths.soundFile(Sound::System), dir.filePath("prog/sound/system.wav"));
    EXPECT_EQ(paths.soundFile(Sound::Message), dir.filePath("prog/sound/msg.wav"));
    // Face numbers are padded to two digits: 5 gives 05.gif and 12 stays 12.gif.
    EXPECT_EQ(paths.faceImage(5), dir.filePath("prog/Faces/05.gif"));
    EXPECT_EQ(paths.faceImage(12), dir.filePath("prog/Faces/12.gif"));
}
