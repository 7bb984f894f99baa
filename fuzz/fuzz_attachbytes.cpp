// Splits arbitrary bytes into arrays and reads every element of each with the
// bounded readers and the element walks.

#include <varpack/XVarArray.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<XVarArray> list;
    if (!XVarArray::AttachBytes(data, static_cast<int>(size), list)) return 0;
    for (XVarArray& a : list) {
        const int count = a.GetElementCount();
        for (int n = 0; n <= count + 1; ++n) {
            if (!a.SetOrderElementPos(n)) break;
            int32_t i;
            float f;
            int64_t l;
            std::string s;
            std::vector<unsigned char> v;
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
        }
        XVarArray copy(a);
        while (copy.RemoveElementAt(0)) {
        }
        copy.WriteInt(1);  // writing after whatever is left must stay sound
    }
    return 0;
}
