/*
 * Describes one outgoing packet as its command and response bytes plus one or two argument arrays.
 * length() adds the header size to the array sizes, and write() fills a header with the caller's
 * frame number and that length, then copies the arrays end to end behind it.
 */
#pragma once
// Lays out one packet: header, first array, optional second array.

#include <varpack/CBasePack.h>

#include <cstring>
#include <vector>

namespace varpack {

struct PacketParts {
    unsigned char command;
    unsigned char response;
    const XVarArray& first;
    const XVarArray* second;  // null or empty: a one-array body

    int length() const {
        int n = CBasePack::kHeadSize + first.GetVarArrayBufSize();
        if (second) n += second->GetVarArrayBufSize();
        return n;
    }

    // out must hold length() bytes, and no capacity is checked here. first is held by reference,
    // so that array must outlive this struct.
    void write(unsigned char* out, int frame) const {
        _BASE_COM_HEAD head;
        head.marker = CBasePack::kMarker;
        head.frame = frame;
        head.length = length();
        head.command = command;
        head.response = response;
        CBasePack::WriteHead(head, out);
        unsigned char* p = out + CBasePack::kHeadSize;
        const auto firstSize = static_cast<std::size_t>(first.GetVarArrayBufSize());
        if (firstSize) std::memcpy(p, first.Data(), firstSize);
        if (second && second->GetVarArrayBufSize() > 0) {
            std::memcpy(p + firstSize, second->Data(),
                        static_cast<std::size_t>(second->GetVarArrayBufSize()));
        }
    }
};

}  // namespace varpack
