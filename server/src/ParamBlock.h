#pragma once
// The client's fixed-size parameter block as the service receives it:
// Base64 of the packed block, unpacked and split into its fields.
//
//   offset 0    1 byte    operation mark
//   offset 1   20 bytes   service account, zero-terminated
//   offset 21  20 bytes   service password, zero-terminated
//   offset 41 450 bytes   query text or registration record, zero-terminated

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zeviserver {

struct ParamBlock {
    static constexpr std::size_t kSize = 491;
    static constexpr std::size_t kAccountOffset = 1, kPasswordOffset = 21, kTextOffset = 41;
    static constexpr std::size_t kNameField = 20, kTextField = 450;

    char mark = 0;
    std::string account;
    std::string password;
    std::string text;  // GBK, as the client wrote it
};

// Reads "ParamData" (Base64) and "ParamDataLength" (decimal). Refuses a
// block of another size, a length that does not match, and a field without
// its terminating zero.
std::optional<ParamBlock> readParamBlock(std::string_view base64, std::string_view lengthText);

}  // namespace zeviserver
