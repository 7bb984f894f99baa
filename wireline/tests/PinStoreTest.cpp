/*
 * Tests the fingerprint normaliser and PinStore, which keeps one pinned fingerprint per host:port
 * in a text file. Pins are written through one store object and read back through fresh ones, so
 * the results depend on the file alone. Parsing is tested directly on text containing malformed
 * lines.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wireline/wireline.h>

#include <filesystem>

namespace {

const std::string kFingerprint =
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:"
    "EE:FF";

// Colon form, bare lowercase hex, a "SHA256 Fingerprint=" prefix, and a "sha256:" prefix with
// spaces and a trailing newline all normalise to uppercase colon-separated hex. A wrong length,
// non-hex digits or empty input give an empty string.
TEST(Fingerprint, TypedFormsAreReadAndOthersRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {kFingerprint, kFingerprint},
        {"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", kFingerprint},
        {"SHA256 Fingerprint=" + kFingerprint, kFingerprint},
        {"sha256:00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 00 11 22 33 44 55 66 77 88 99 "
         "aa bb cc dd ee ff\n",
         kFingerprint},
        {kFingerprint.substr(3), ""},         // 31 bytes
        {kFingerprint + ":00", ""},           // 33 bytes
        {"0g" + kFingerprint.substr(2), ""},  // not hex
        {"", ""},
    };
    // Streaming the input labels any failing case with what was typed.
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(wireline::normalizeFingerprint(typed), expected) << typed;
}

// The process id in the file name keeps concurrent runs apart. Removing the file first makes the
// store start empty.
TEST(PinStore, KeepsOnePinPerAddressAndPortAcrossRestarts) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("zevi-pins-" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(file);
    {
        wireline::PinStore store(file.string());
        EXPECT_EQ(store.find("127.0.0.1", 5243), "");
        EXPECT_TRUE(store.pin("127.0.0.1", 5243, kFingerprint));
        // The pin is stored with lowercase "aa"; it is read back as "AA", which shows pins are
        // normalised when stored.
        EXPECT_TRUE(store.pin("127.0.0.1", 5300, "aa" + kFingerprint.substr(2)));
        // An unreadable fingerprint or an invalid host is refused with false.
        EXPECT_FALSE(store.pin("127.0.0.1", 5301, "not a fingerprint"));
        EXPECT_FALSE(store.pin("bad host", 5301, kFingerprint));
    }
    // After the writing store is gone, the file must be readable and writable by its owner only
    // (mode 0600).
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    wireline::PinStore again(file.string());
    EXPECT_EQ(again.find("127.0.0.1", 5243), kFingerprint);
    EXPECT_EQ(again.find("127.0.0.1", 5300).substr(0, 2), "AA");
    EXPECT_EQ(again.find("127.0.0.2", 5243), "");
    // forget returns true, and a store newly opened on the file no longer finds the pin, so the
    // removal was written out.
    EXPECT_TRUE(again.forget("127.0.0.1", 5243));
    EXPECT_EQ(wireline::PinStore(file.string()).find("127.0.0.1", 5243), "");
    std::filesystem::remove(file);
}

// Of these lines, only the IPv4 entry and the bracketed IPv6 entry ending in CRLF are kept. The
// comment, the line with no colon, the empty host, the empty port, the short fingerprint and the
// blank lines are all dropped. Keys keep the host:port text as written.
TEST(PinStore, LinesItCannotReadAreSkipped) {
    const auto pins = wireline::PinStore::parse(
        "# comment\n"
        "127.0.0.1:5243 " +
        kFingerprint +
        "\n"
        "nocolon " +
        kFingerprint +
        "\n"
        ":5243 " +
        kFingerprint +
        "\n"
        "host: " +
        kFingerprint +
        "\n"
        "host:1 short\n"
        "\n \n"
        "[::1]:5243 " +
        kFingerprint + "\r\n");
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins.at("127.0.0.1:5243"), kFingerprint);
    EXPECT_EQ(pins.at("[::1]:5243"), kFingerprint);
}

}  // namespace
