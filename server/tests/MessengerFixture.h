/*
 * Gives each test a fresh Store and a Messenger over it, with four accounts made in SetUp before
 * any test body runs. connect hands the messenger a new FakeLink, call runs one client function
 * and reports its first answer integer, and loggedIn logs an account in and empties its link.
 * Tests then read what each link was sent through take() and names.
 */
#pragma once
// A messenger with four accounts ("10001" to "10004", password "pw" and the
// number) whose connections are recording fakes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeLink.h"
#include "Messenger.h"
#include "zeviserver/Store.h"

namespace zeviserver::test {

using Names = std::vector<std::string>;

class MessengerTest : public ::testing::Test {
protected:
    Store store{"", true};
    // The 3 is the bound the offline-message test sees: only the newest three messages wait for a
    // logged-out account.
    Messenger messenger{store, 3};

    void SetUp() override {
        // Each password is "pw" followed by the number, e.g. "pw10001"; a failed creation stops
        // SetUp and with it the test.
        for (auto [number, nick] :
             {std::pair{"10001", "甲"}, {"10002", "乙"}, {"10003", "丙"}, {"10004", "丁"}})
            ASSERT_TRUE(store.createAccount(number, "pw" + std::string(number), nick));
    }

    std::shared_ptr<FakeLink> connect() {
        auto link = std::make_shared<FakeLink>();
        messenger.connected(link);
        return link;
    }
    int64_t call(const std::shared_ptr<FakeLink>& link, const std::string& fn, const Args& args) {
        int64_t result = -1;
        messenger.call(link.get(), fn, args,
                       [&](const Args& r) { result = r.empty() ? -2 : r[0].integer; });
        return result;
    }
    std::shared_ptr<FakeLink> loggedIn(const std::string& number) {
        auto link = connect();
        EXPECT_EQ(call(link, "LoginKU",
                       {Value::s(number), Value::s("pw" + number), Value::s("PC"), Value::b("\2")}),
                  1);
        // Drops the login's own events, so the test's next take() sees only what follows.
        link->take();
        return link;
    }
    static Args msg(const std::string& to, const std::string& body, int group = 0) {
        return {Value::s(to), Value::i(group), Value::b(body)};
    }
    // Each event becomes "name:first text", e.g. "OnKUMsg:10001"; an event whose first value is an
    // integer shows as "OnReMedia:" style with nothing after the colon.
    static std::vector<std::string> names(const std::vector<SentEvent>& events) {
        std::vector<std::string> out;
        for (auto& e : events) out.push_back(e.name + ":" + e.text(0));
        return out;
    }
};

}  // namespace zeviserver::test
