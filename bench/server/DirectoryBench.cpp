// The directory web service at the server: one search page (query text read,
// prepared statement, rows) against 100,000 accounts. Goal: 5 ms per page.
#include <benchmark/benchmark.h>
#include <platform/Gbk.h>

#include <filesystem>
#include <memory>

#include "DirectoryService.h"
#include "Sqlite.h"
#include "zeviserver/Store.h"

using namespace zeviserver;

namespace {

constexpr int kAccounts = 100000;

// 100,000 accounts "10000"... with nicknames "user<n>", every seventh logged in,
// written directly (hashing that many passwords would take minutes).
struct Directory {
    // The process id in the name keeps concurrent runs from sharing one database file.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("zevi-directory-bench-" + std::to_string(::getpid()) + ".db");
    std::unique_ptr<Store> store;
    std::unique_ptr<DirectoryService> service;

    // Opens and closes the file through Store before a separate connection inserts into UserBase,
    // so whatever Store sets up on opening is in place first. The store the service uses is opened
    // only after the rows are committed.
    Directory() {
        { Store schema(file.string(), true); }
        {
            sql::Database db(file.string());
            // One transaction wraps all 100,000 inserts instead of committing each row on its own.
            sql::Transaction tx(db);
            auto st = db.prepare(
                "INSERT INTO UserBase (UserTel, UserName, UserPWD, LoginType, LoginTime) "
                "VALUES (?1, ?2, 'x', ?3, ?4)");
            for (int k = 0; k < kAccounts; ++k) {
                // Accounts 0, 7, 14 and so on are online, 14,286 of the 100,000. Numbers run from
                // 10001 to 110000.
                const bool online = k % 7 == 0;
                st.bind(1, std::to_string(10001 + k))
                    .bind(2, "user" + std::to_string(k))
                    .bind(3, std::string_view(online ? "PC" : "NULL"))
                    .bind(4, std::string_view(online ? "2026-01-01 10:00:00" : "NULL"));
                st.run();
                // reset lets the same prepared statement take the next row's bindings.
                st.reset();
            }
            tx.commit();
        }
        store = std::make_unique<Store>(file.string(), true);
        service = std::make_unique<DirectoryService>(*store, nullptr, DirectoryOptions{},
                                                     [](const std::string&) {});
    }
    // The service goes first because it was built on *store. Then the database and its -wal and
    // -shm side files are removed.
    ~Directory() {
        service.reset();
        store.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file.string() + suffix);
    }
};

// Built on first use and shared by every benchmark below, so the 100,000-row setup runs once per
// process.
Directory& directory() {
    static Directory d;
    return d;
}

// Builds the page query text. The prefix may match either the number or the nickname, account
// 10001 is excluded, and the page clause goes before ORDER BY. For text "1999", only 19990 to
// 19999 match, which is ten rows.
std::string query(const std::string& text, bool online, const std::string& page) {
    return "SELECT TOP 10 UserTel,UserName,Sex,Address,LoginType,LoginTime,ID FROM UserBase WHERE "
           "(UserTel LIKE '" +
           text + "%' OR UserName LIKE '" + text + "%') AND UserTel<>'10001'" +
           (online ? " AND LoginTime IS NOT NULL" : "") + page + " ORDER BY ID";
}

void searchPage(benchmark::State& state, const std::string& text, bool online,
                const std::string& page, std::size_t expectRows) {
    Directory& d = directory();
    // The query is converted from UTF-8 to GBK once, outside the timed loop.
    ParamBlock block{'}', "zevisvc", "zv42", platform::gbk::fromUtf8(query(text, online, page))};
    for (auto _ : state) {
        ServiceAnswer a = d.service->run("GetSQL", block, "127.0.0.1");
        // Every iteration checks the row count, so a wrong result shows as a skipped run rather
        // than a fast one.
        if (a.rows.size() != expectRows) state.SkipWithError("unexpected page size");
        benchmark::DoNotOptimize(a);
    }
}

}  // namespace

BENCHMARK_CAPTURE(searchPage, all_first, std::string(), false, std::string(), 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchPage, online_first, std::string(), true, std::string(), 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchPage, online_deep_next, std::string(), true, std::string(" AND ID>90000"),
                  10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchPage, all_previous, std::string(), false, std::string(" AND ID<50000"), 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchPage, number_prefix, std::string("1999"), false, std::string(), 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchPage, nickname_prefix_online, std::string("user9"), true, std::string(), 10)
    ->Unit(benchmark::kMicrosecond);
// Only account 99999 has a nickname starting with user99999, so the page holds one row.
BENCHMARK_CAPTURE(searchPage, nickname_rare, std::string("user99999"), false, std::string(), 1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchPage, nickname_all, std::string("user"), false,
                  std::string(" AND ID>50000"), 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchPage, nickname_online_sparse, std::string("user999"), true, std::string(),
                  10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchPage, nobody, std::string("nobody"), false, std::string(), 0)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
