// The update check against a real zevi-server serving an update list from
// its web root.
#include <clientcore/session/UpdateChecker.h>
#include <gtest/gtest.h>
#include <zeviserver/EmbeddedServer.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "QtPrinters.h"

using namespace clientcore;

namespace {

// Parent folders are made first so nested paths such as files/... can be written. An ASSERT
// failing here returns only from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The entry's download address must carry the server's real HTTP port, because the server is
// started on port 0 and only then learns it.
QByteArray list(quint16 port, const QString& version) {
    return QString(
               "<?xml version=\"1.0\"?><UpdateList><File><Name>zevi</Name>"
               "<Url>http://127.0.0.1:%1/files/zevi-new.bin</Url><Size>5</Size>"
               "<Version>%2</Version></File></UpdateList>")
        .arg(port)
        .arg(version)
        .toUtf8();
}

}  // namespace

// Versions compare field by field as numbers. "0.10" beats "0.9.9" because 10 > 9, and "0.1" is
// not newer than "0.1.1". An empty or non-numeric version is never newer.
TEST(UpdateChecker, ComparesDottedVersions) {
    struct Case {
        const char *a, *b;
        bool newer;
    } cases[] = {{"0.2.0", "0.1.0", true}, {"0.1.0", "0.1.0", false}, {"0.10", "0.9.9", true},
                 {"0.1", "0.1.1", false},  {"", "0.1.0", false},      {"x", "0.1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(UpdateChecker::isNewer(c.a, c.b), c.newer) << c.a << " " << c.b;
}

TEST(UpdateChecker, OffersOnlyANewerVersionAndDownloadsWhenAsked) {
    QTemporaryDir root;
    zeviserver::ServerOptions options;
    // Port 0 lets the system pick free ports; httpPort() then reports the chosen one.
    options.port = 0;
    options.httpPort = 0;
    options.webRoot = root.path().toStdString();
    zeviserver::EmbeddedServer server(options);
    ASSERT_TRUE(server.start());
    const quint16 port = server.httpPort();
    writeFile(root.filePath("files/zevi-new.bin"), "bytes");
    writeFile(root.filePath("update/UpdateList.xml"), list(port, "0.1.0"));

    // The checker's own version is 0.1.0, so a list naming 0.1.0 must give upToDate, not
    // newVersion.
    UpdateChecker checker(QString("http://127.0.0.1:%1/update/UpdateList.aspx").arg(port), "0.1.0");
    QSignalSpy news(&checker, &UpdateChecker::newVersion);
    QSignalSpy current(&checker, &UpdateChecker::upToDate);
    QSignalSpy downloaded(&checker, &UpdateChecker::downloaded);
    checker.check();  // the same version: no news
    // qWaitFor runs the event loop for up to 10 s, so the asynchronous HTTP reply can arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return current.count() > 0; }, 10000));
    EXPECT_EQ(news.count(), 0);
    // The list is rewritten between checks, so the second check sees 0.2.0 from the same server.
    writeFile(root.filePath("update/UpdateList.xml"), list(port, "0.2.0"));
    checker.check();
    ASSERT_TRUE(QTest::qWaitFor([&] { return news.count() > 0; }, 10000));
    EXPECT_EQ(news[0][0].toString(), "0.2.0");
    EXPECT_EQ(downloaded.count(), 0);  // nothing fetched without a yes

    // The download starts only on this explicit call, after newVersion has been emitted.
    checker.download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloaded.count() > 0; }, 10000));
    const QString folder = downloaded[0][0].toString();
    EXPECT_EQ(downloaded[0][1].toStringList(), QStringList{"zevi-new.bin"});
    QFile file(QDir(folder).filePath("zevi-new.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "bytes");
    // The fetched file must not be left executable for the user.
    EXPECT_FALSE(file.permissions() & QFileDevice::ExeUser);
    file.remove();
}
