// The table of server events and the session's registrations in it.
#include <clientcore/link/EventTable.h>
#include <clientcore/session/ClientSession.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "FakeLink.h"

using namespace clientcore;

TEST(EventTable, EachNameHasOneHandlerAndUnknownNamesAreReported) {
    EventTable table;
    std::vector<std::string> seen;
    EXPECT_TRUE(table.add("OnA", [&](const std::string& e, XVarArray& a) {
        int32_t v = 0;
        a.SetRealPosBegin();
        a.ReadInt(v);
        seen.push_back(e + "=" + std::to_string(v));
    }));
    EXPECT_FALSE(
        table.add("OnA", [&](const std::string&, XVarArray&) { seen.push_back("second"); }));
    EXPECT_FALSE(table.add("OnB", nullptr));
    XVarArray args;
    args.WriteInt(7);
    EXPECT_TRUE(table.dispatch("OnA", args));
    EXPECT_FALSE(table.dispatch("OnB", args));
    EXPECT_EQ(seen, std::vector<std::string>{"OnA=7"});
    EXPECT_EQ(table.names(), std::vector<std::string>{"OnA"});
}

TEST(EventTable, AHandlerMayRegisterAnotherOne) {
    EventTable table;
    int later = 0;
    table.add("OnFirst", [&](const std::string&, XVarArray&) {
        table.add("OnLater", [&](const std::string&, XVarArray&) { ++later; });
    });
    XVarArray none;
    EXPECT_TRUE(table.dispatch("OnFirst", none));
    EXPECT_TRUE(table.dispatch("OnLater", none));
    EXPECT_EQ(later, 1);
}

TEST(EventTable, TheSessionHandlesEveryServerEventButTheFileEnd) {
    QTemporaryDir dir;
    ClientSettings settings;
    settings.set("paths/data", dir.filePath("data"));
    auto server = std::make_shared<FakeServer>();
    ClientSession session(settings, [server] { return std::make_unique<FakeLink>(server); });
    std::vector<std::string> expected;
    for (const std::string& name : serverEventNames()) {
        // "OnFileData" goes to the file transfer's handler; "OnFileOver"
        // carries nothing the client uses, so it has no owner.
        if (name != "OnFileOver") expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(session.eventTable().names(), expected);
    // A feature plugs in by name; a name already owned stays with its owner.
    EXPECT_TRUE(session.eventTable().add("OnFileOver", [](const std::string&, XVarArray&) {}));
    EXPECT_FALSE(session.eventTable().add("OnKUMsg", [](const std::string&, XVarArray&) {}));
}
