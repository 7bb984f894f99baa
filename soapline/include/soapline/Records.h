#pragma once
// Plain answers of the web service as records of string arrays.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace soapline {

using StringArray = std::vector<std::string>;

// One answer element per array; elements past the last array are dropped and
// `count` says how many arrays were filled.
template <std::size_t N>
struct TextRecord {
    static constexpr std::size_t kCapacity = N;
    int count = 0;
    std::array<StringArray, N> values;
};

// A plain SOAP result or the set of further output elements.
using ReturnRecord = TextRecord<30>;
// One element of a plain XML page answer.
using PageRecordST = TextRecord<20>;

// One row of a dataset: one value per field name, in field-name order.
struct DataRow {
    int count = 0;
    StringArray values;
};

}  // namespace soapline
