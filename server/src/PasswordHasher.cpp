/*
 * Hashes and checks passwords in libsodium's crypto_pwhash string format, initialising the library
 * before either is used.
 */
#include "zeviserver/PasswordHasher.h"

#include <sodium.h>

#include <stdexcept>

namespace zeviserver {

namespace {
void initSodium() {
    // A function-local static, so sodium_init runs once and later calls only recheck its cached
    // result.
    static const int rc = sodium_init();
    if (rc < 0) throw std::runtime_error("libsodium cannot be initialised");
}
}  // namespace

// fast selects libsodium's minimum cost limits instead of the interactive ones.
PasswordHasher::PasswordHasher(bool fast)
    : opsLimit_(fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE),
      memLimit_(fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) {
    initSodium();
}

std::string PasswordHasher::hash(const std::string& password) const {
    char out[crypto_pwhash_STRBYTES];
    // An empty string reports that hashing failed.
    if (crypto_pwhash_str(out, password.data(), password.size(), opsLimit_, memLimit_) != 0)
        return {};
    return out;
}

bool PasswordHasher::verify(const std::string& storedHash, const std::string& password) {
    initSodium();
    // An empty hash, or one too long to fit together with its terminating zero, is rejected before
    // libsodium sees it.
    if (storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
    // crypto_pwhash_str_verify wants a zero-terminated string of at most STRBYTES.
    char buf[crypto_pwhash_STRBYTES] = {};
    storedHash.copy(buf, storedHash.size());
    return crypto_pwhash_str_verify(buf, password.data(), password.size()) == 0;
}

}  // namespace zeviserver
