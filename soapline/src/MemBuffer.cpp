/*
 * A growable byte buffer held in MemBuffer: created at 10 bytes, doubled whenever data would not
 * fit, always leaving room for a terminating zero after the data.
 */
#include <soapline/Request.h>

#include <cstring>

namespace soapline {

void Request::MemBufferCreate(MemBuffer* b) {
    b->size = 10;
    b->buffer = std::make_unique<unsigned char[]>(b->size);
    b->position = 0;
}

void Request::MemBufferGrow(MemBuffer* b) {
    const std::size_t newSize = b->size * 2;
    auto bigger = std::make_unique<unsigned char[]>(newSize);
    // Only the bytes in use are carried over into the bigger block.
    if (b->position > 0) std::memcpy(bigger.get(), b->buffer.get(), b->position);
    b->buffer = std::move(bigger);
    b->size = newSize;
}

void Request::MemBufferAddByte(MemBuffer* b, unsigned char byte) {
    MemBufferAddBuffer(b, &byte, 1);
}

void Request::MemBufferAddBuffer(MemBuffer* b, const unsigned char* bytes, std::size_t size) {
    if (!b->buffer) MemBufferCreate(b);
    // Keep one byte free behind the data for a terminating zero.
    while (b->position + size >= b->size) MemBufferGrow(b);
    if (size > 0) std::memcpy(b->buffer.get() + b->position, bytes, size);
    b->position += size;
}

}  // namespace soapline
