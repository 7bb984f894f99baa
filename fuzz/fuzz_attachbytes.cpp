// Splits arbitrary bytes into arrays and reads every element of each with the
// bounded readers and the element walks.
//
// The elements are visited in one forward pass; SetOrderElementPos walks from
// the start each time, so calling it for every element would cost time
// quadratic in the input and slow the fuzzer to a crawl on long inputs.
// Instead the pass checks that SetOrderElementPos agrees with it at the ends.

#include <varpack/XVarArray.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Arrays of at most this many elements are also emptied element by element.
constexpr int kMaxRemovals = 16;
// Longer inputs are skipped: every path here is per element or per length
// field and is reached by short inputs, while a long one only costs time
// (libFuzzer lets inputs grow to 4 KB, four times slower per run).
constexpr size_t kMaxInput = 1024;

// What the readers read into; kept for a whole input so that their storage
// is allocated once, not for every element.
struct Scratch {
    std::string s;
    std::vector<unsigned char> v;
};

// Runs every reader at the array's cursor, each from the same place.
void readAll(XVarArray& a, Scratch& scratch) {
    int32_t i;
    float f;
    int64_t l;
    std::string& s = scratch.s;
    std::vector<unsigned char>& v = scratch.v;
    char small[8];
    int len = 0;
    unsigned char kind = 0;
    const int at = a.GetRealPos();
    a.ReadInt(i);
    a.SetRealPos(at);
    a.ReadFloat(f);
    a.SetRealPos(at);
    a.ReadInt64(l);
    a.SetRealPos(at);
    a.ReadStr(small, sizeof small, len);
    a.SetRealPos(at);
    a.ReadStr(s);
    a.SetRealPos(at);
    a.ReadBytes(v);
    a.SetRealPos(at);
    a.ReadObj(small, sizeof small, len);
    a.SetRealPos(at);
    a.ReadElement(v, kind);
    a.SetRealPos(at);
}

// The walk position after one more element: past the bytes that are not
// elements and past the element itself; -1 where the walk ends.
int nextElement(XVarArray& a, int at, std::vector<unsigned char>& payload) {
    for (;;) {
        if (at + 1 >= a.GetVarArrayBufSize()) return -1;
        a.SetRealPos(at);
        unsigned char kind = 0;
        if (a.ReadElement(payload, kind)) return a.GetRealPos();
        if (kind <= XVarArray::kObj) return -1;  // an element cut short
        ++at;
    }
}

// Stops the run when the element walk and the forward pass disagree.
void expectWalkAt(XVarArray& a, int n, int position) {
    const bool found = a.SetOrderElementPos(n);
    if (found != (position >= 0) || (found && a.GetRealPos() != position)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    std::vector<XVarArray> list;
    if (!XVarArray::AttachBytes(data, static_cast<int>(size), list)) return 0;
    Scratch scratch;
    for (XVarArray& a : list) {
        const int count = a.GetElementCount();
        int position = 0;
        int n = 0;
        for (; position >= 0 && n <= count; ++n) {
            if (n <= 1 || n >= count - 1) expectWalkAt(a, n, position);
            a.SetRealPos(position);
            readAll(a, scratch);
            position = nextElement(a, position, scratch.v);
        }
        a.SetOrderElementPos(count + 1);

        XVarArray copy(a);
        if (count <= kMaxRemovals) {
            while (copy.RemoveElementAt(0)) {
            }
        } else {
            copy.RemoveElementAt(count - 1);
            copy.RemoveElementAt(count / 2);
            copy.RemoveElementAt(0);
        }
        copy.WriteInt(1);  // writing after whatever is left must stay sound
    }
    return 0;
}
