#include "Lzw.h"

#include <array>
#include <memory>

namespace tamp::lzw {
namespace {

unsigned encoderWidth(unsigned next) {
    return next < 512 ? 9 : next < 1024 ? 10 : next < 2048 ? 11 : 12;
}

// The decoder adds each string one code later than the encoder, so its
// bounds are one lower.
unsigned decoderWidth(unsigned next) {
    return next <= 510 ? 9 : next <= 1022 ? 10 : next <= 2046 ? 11 : 12;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(unsigned code, unsigned width) {
        acc_ = (acc_ << width) | code;
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(acc_ >> bits_));
        }
        acc_ &= (1u << bits_) - 1;
    }
    void flush() {
        if (bits_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - bits_)));
        bits_ = 0;
        acc_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t acc_ = 0;
    unsigned bits_ = 0;
};

// Open-addressing map from (prefix code, byte) to code; a generation stamp
// empties it in constant time when the dictionary starts over.
class StringTable {
public:
    StringTable() : slots_(std::make_unique<Slot[]>(kSize)) {}
    void clear() { ++generation_; }
    int find(std::uint32_t key) const {
        for (std::uint32_t i = hash(key);; i = (i + 1) & (kSize - 1)) {
            const Slot& s = slots_[i];
            if (s.generation != generation_) return -1;
            if (s.key == key) return s.code;
        }
    }
    void insert(std::uint32_t key, unsigned code) {
        std::uint32_t i = hash(key);
        while (slots_[i].generation == generation_) i = (i + 1) & (kSize - 1);
        slots_[i] = Slot{key, static_cast<std::uint16_t>(code), generation_};
    }

private:
    static constexpr std::uint32_t kSize = 16384;
    struct Slot {
        std::uint32_t key = 0;
        std::uint16_t code = 0;
        std::uint32_t generation = 0;
    };
    static std::uint32_t hash(std::uint32_t key) { return (key * 2654435761u) >> 18; }
    std::unique_ptr<Slot[]> slots_;
    std::uint32_t generation_ = 1;
};

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> in) : in_(in) {}
    std::optional<unsigned> peek(unsigned width) const {
        if (pos_ + width > in_.size() * 8) return std::nullopt;
        unsigned v = 0;
        for (std::size_t bit = pos_, end = pos_ + width; bit < end;) {
            // Take as many bits of the current byte as are needed.
            const std::size_t byte = bit / 8;
            const unsigned offset = bit % 8;
            const unsigned take = std::min<std::size_t>(8 - offset, end - bit);
            const unsigned chunk = (in_[byte] >> (8 - offset - take)) & ((1u << take) - 1);
            v = (v << take) | chunk;
            bit += take;
        }
        return v;
    }
    std::optional<unsigned> read(unsigned width) {
        auto v = peek(width);
        if (v) pos_ += width;
        return v;
    }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

// Only the byte codes are set up front: an entry above them is read only
// after the decoder has defined it, so the rest is left as it is instead of
// being cleared for every stream.
struct Dictionary {
    std::array<std::uint16_t, 4096> prefix;
    std::array<std::uint8_t, 4096> last;
    std::array<std::uint8_t, 4096> first;
    std::array<std::uint32_t, 4096> length;
    Dictionary() {
        for (unsigned c = 0; c < 256; ++c) {
            last[c] = first[c] = static_cast<std::uint8_t>(c);
            length[c] = 1;
        }
    }
};

}  // namespace

unsigned compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    out.reserve(out.size() + in.size() * 3 / 2 + 8);
    BitWriter writer(out);
    StringTable table;
    unsigned next = kFirstFree;
    writer.put(kClearCode, 9);
    if (!in.empty()) {
        unsigned current = in[0];
        for (std::size_t i = 1; i < in.size(); ++i) {
            const std::uint8_t byte = in[i];
            const std::uint32_t key = (current << 8) | byte;
            const int found = table.find(key);
            if (found >= 0) {
                current = static_cast<unsigned>(found);
                continue;
            }
            writer.put(current, encoderWidth(next));
            table.insert(key, next++);
            if (next == kResetAt) {
                writer.put(kClearCode, encoderWidth(next));
                table.clear();
                next = kFirstFree;
            }
            current = byte;
        }
        writer.put(current, encoderWidth(next));
    }
    writer.put(kEndCode, encoderWidth(next));
    writer.flush();
    return next;
}

std::optional<std::size_t> decompress(std::span<const std::uint8_t> in, std::uint8_t* out,
                                      std::size_t outCapacity) {
    // On the stack (32 KB): a fresh heap block per stream costs more than the
    // decoding of a short one.
    Dictionary storage;
    Dictionary* const dict = &storage;
    BitReader reader(in);
    unsigned next = kFirstFree;
    int prev = -1;
    std::size_t written = 0;
    // The encoder writes its end code at its own width, which is one wider
    // than the decoder expects when the dictionary has just reached 511,
    // 1023 or 2047 entries. Where the narrower reading gives the end code, the
    // output so far is remembered and taken if the wider reading fails.
    std::optional<std::size_t> endCandidate;

    const auto emit = [&](unsigned code) -> bool {
        const std::uint32_t len = dict->length[code];
        if (len > outCapacity - written) return false;
        std::uint8_t* p = out + written + len;
        for (unsigned c = code;; c = dict->prefix[c]) {
            *--p = dict->last[c];
            if (c < 256) break;
        }
        written += len;
        return true;
    };
    const auto fail = [&]() -> std::optional<std::size_t> { return endCandidate; };

    for (;;) {
        const unsigned width = decoderWidth(next);
        if (prev >= 0 && (next == 511 || next == 1023 || next == 2047)) {
            if (reader.peek(width - 1) == kEndCode) endCandidate = written;
        }
        auto code = reader.read(width);
        if (!code) return fail();
        if (*code == kEndCode) return written;
        if (*code == kClearCode) {
            next = kFirstFree;
            code = reader.read(9);
            if (!code) return fail();
            if (*code == kEndCode) return written;
            if (*code > 255 || !emit(*code)) return fail();
            prev = static_cast<int>(*code);
            continue;
        }
        const unsigned c = *code;
        if (c < 256 || (c >= kFirstFree && c < next)) {
            if (!emit(c)) return fail();
            if (prev >= 0 && next < 4096) {
                dict->prefix[next] = static_cast<std::uint16_t>(prev);
                dict->last[next] = dict->first[c];
                dict->first[next] = dict->first[prev];
                dict->length[next] = dict->length[prev] + 1;
                ++next;
            }
        } else if (c == next && prev >= 0 && next < 4096) {
            // The string being defined: previous string plus its own first byte.
            dict->prefix[next] = static_cast<std::uint16_t>(prev);
            dict->last[next] = dict->first[prev];
            dict->first[next] = dict->first[prev];
            dict->length[next] = dict->length[prev] + 1;
            ++next;
            if (!emit(c)) return fail();
        } else {
            return fail();
        }
        prev = static_cast<int>(c);
    }
}

}  // namespace tamp::lzw
