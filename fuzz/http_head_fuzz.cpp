// Feeds answer header blocks to the downloader's reader, with the first
// input line standing in for the current URL.
#include <httpdownload/httpdownload.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\n');
    const std::string_view url =
        cut == std::string_view::npos ? "http://h/a/b" : input.substr(0, cut);
    const std::string_view head = cut == std::string_view::npos ? input : input.substr(cut + 1);
    const auto r = httpdownload::interpretHead(head, url, 0);
    if (r.outcome == httpdownload::HeadOutcome::Redirect && !httpdownload::parseUrl(r.newUrl))
        __builtin_trap();  // a redirect always names a URL that can be fetched
    httpdownload::parseHttpDate(head);
    httpdownload::resolveLocation(url, head);
    return 0;
}
