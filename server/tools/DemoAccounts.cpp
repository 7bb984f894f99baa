// zevi-demo-accounts DATABASE [PASSWORD]
// Creates the demo accounts in a zevi-server database (before the server
// starts): 20001 小明 and 20002 小红, friends of each other, and 20003 小刚,
// a friend of both who stays offline. Accounts that exist are kept as they are,
// but every demo account is raised to level 3 so the demo shows what levels
// unlock (silent reconnection, animated emoticons).
#include <zeviserver/Store.h>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zevi-demo-accounts DATABASE [PASSWORD]\n");
        return 2;
    }
    const std::string password = argc == 3 ? argv[2] : "demo";
    try {
        zeviserver::Store store(argv[1], false);
        const struct {
            const char* number;
            const char* nickname;
        } accounts[] = {{"20001", "小明"}, {"20002", "小红"}, {"20003", "小刚"}};
        bool created = false;
        for (const auto& a : accounts) {
            if (store.findUser(a.number)) continue;
            if (!store.createAccount(a.number, password, a.nickname)) {
                std::fprintf(stderr, "zevi-demo-accounts: cannot create %s\n", a.number);
                return 1;
            }
            created = true;
        }
        if (created) {
            store.addFriend("20001", "20002", "");
            store.addFriend("20002", "20001", "");
            store.addFriend("20001", "20003", "同学");
            store.addFriend("20002", "20003", "");
        }
        constexpr int kDemoLevel = 3;
        for (const auto& a : accounts) {
            auto user = store.findUser(a.number);
            if (user && user->points < kDemoLevel) store.setPoints(a.number, kDemoLevel);
        }
        for (const auto& a : accounts) std::printf("%s %s\n", a.number, a.nickname);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zevi-demo-accounts: %s\n", e.what());
        return 1;
    }
    return 0;
}
