#pragma once
// One packet of the share-object protocol: an 11-byte header and a body of one
// or two encoded XVarArray values. CBasePack builds request and response
// packets, numbers requests, and cuts a received byte stream back into packets.
//
// Builders come in two forms:
//  - pointer form: writes into out when capacity holds the whole packet and
//    returns its length; with a null out it only returns the length the packet
//    would have (no frame number is drawn); when out is too small it writes
//    nothing and returns -1;
//  - vector form: replaces the vector's contents with the packet and returns
//    its length.

#include <varpack/XVarArray.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

// The header, decoded. On the wire: marker (1), frame (4), length (4),
// command (1), response flag (1), little-endian, no gaps.
struct _BASE_COM_HEAD {
    unsigned char marker = 0;
    int32_t frame = 0;
    int32_t length = 0;
    unsigned char command = 0;
    unsigned char response = 0;
};

class CBasePack {
public:
    static constexpr int kHeadSize = 11;
    static constexpr unsigned char kMarker = 0x26;
    // Receive buffer capacity.
    static constexpr int kBufferSize = 62464;
    // Largest length a header may announce.
    static constexpr int kMaxPacket = 20480;
    // Packets of this length or more are taken only when already complete.
    static constexpr int kMaxPartialPacket = 11264;
    // Frame numbers run 1 .. kMaxFrame, then start again at 1.
    static constexpr int32_t kMaxFrame = 16777200;

    enum Command : unsigned char {
        kGetOneApp = 1,
        kGetOneShareObject = 2,
        kRunFunc = 3,
        kSetXEvent = 4,
        kSoarkEvent = 5,
    };

    CBasePack();
    virtual ~CBasePack();
    CBasePack(const CBasePack&) = delete;
    CBasePack& operator=(const CBasePack&) = delete;

    // Decodes / encodes the 11 header bytes.
    static _BASE_COM_HEAD ReadHead(const unsigned char* bytes);
    static void WriteHead(const _BASE_COM_HEAD& head, unsigned char* bytes);

    // Requests: frame receives a fresh number from GetFrameNum.
    int PackGetOneApp(unsigned char* out, int capacity, int& frame, std::string_view application);
    int PackGetOneShareObject(unsigned char* out, int capacity, int& frame,
                              std::string_view application, std::string_view object,
                              bool objectFlag);
    int PackRunFunc(unsigned char* out, int capacity, int& frame, std::string_view application,
                    std::string_view object, bool objectFlag, std::string_view function,
                    const XVarArray& arguments);
    int PackSetXEvent(unsigned char* out, int capacity, int& frame, std::string_view application,
                      std::string_view object, bool objectFlag, std::string_view event);
    // A server event; value is written unchanged.
    int PackSoarkEvent(unsigned char* out, int capacity, int& frame, std::string_view application,
                       std::string_view object, int value, std::string_view event,
                       const XVarArray& arguments);

    // Responses carry the frame number of the request they answer.
    static int PackRetOneApp(unsigned char* out, int capacity, int frame,
                             std::string_view application, bool ok);
    static int PackRetOneShareObject(unsigned char* out, int capacity, int frame,
                                     std::string_view application, std::string_view object,
                                     bool ok);
    static int PackRetRunFunc(unsigned char* out, int capacity, int frame,
                              std::string_view application, std::string_view object,
                              bool objectFlag, std::string_view function, const XVarArray& result);
    static int PackRetSetXEvent(unsigned char* out, int capacity, int frame,
                                std::string_view application, std::string_view object,
                                bool objectFlag, std::string_view event);

    // Vector forms of the builders.
    int PackGetOneApp(std::vector<unsigned char>& out, int& frame, std::string_view application);
    int PackGetOneShareObject(std::vector<unsigned char>& out, int& frame,
                              std::string_view application, std::string_view object,
                              bool objectFlag);
    int PackRunFunc(std::vector<unsigned char>& out, int& frame, std::string_view application,
                    std::string_view object, bool objectFlag, std::string_view function,
                    const XVarArray& arguments);
    int PackSetXEvent(std::vector<unsigned char>& out, int& frame, std::string_view application,
                      std::string_view object, bool objectFlag, std::string_view event);
    int PackSoarkEvent(std::vector<unsigned char>& out, int& frame, std::string_view application,
                       std::string_view object, int value, std::string_view event,
                       const XVarArray& arguments);
    static int PackRetOneApp(std::vector<unsigned char>& out, int frame,
                             std::string_view application, bool ok);
    static int PackRetOneShareObject(std::vector<unsigned char>& out, int frame,
                                     std::string_view application, std::string_view object,
                                     bool ok);
    static int PackRetRunFunc(std::vector<unsigned char>& out, int frame,
                              std::string_view application, std::string_view object,
                              bool objectFlag, std::string_view function, const XVarArray& result);
    static int PackRetSetXEvent(std::vector<unsigned char>& out, int frame,
                                std::string_view application, std::string_view object,
                                bool objectFlag, std::string_view event);

    // Appends received bytes; false (nothing appended) when they would not fit
    // in the receive buffer.
    bool AddBuffer(const unsigned char* data, int length);
    // Takes one complete packet off the front of the receive buffer; its body
    // arrays are appended to arrays. False when no whole packet is there;
    // discarded is set when the buffered bytes were dropped as unreadable.
    bool UnPack(_BASE_COM_HEAD& head, std::vector<XVarArray>& arrays, bool& discarded);
    // Replaces the buffered bytes; false (buffer left empty) when too many.
    bool CopyBuffer(const unsigned char* data, int length);
    // Number of received bytes not yet consumed.
    int BufferedBytes() const;

    // Draws the next frame number (1 .. kMaxFrame, wrapping to 1).
    int GetFrameNum();

    // Waits while keeping the calling thread's window messages flowing.
    static void WaitFor(int milliseconds);

private:
    void dropAll();

    int32_t frame_ = 0;
    mutable std::mutex mutex_;
    // Received bytes live in [begin_, begin_ + count_) of buffer_; the rest is
    // moved to the front only when new bytes would not fit behind it.
    // kBufferSize bytes, left uncleared: only what AddBuffer and CopyBuffer
    // wrote is ever read.
    std::unique_ptr<unsigned char[]> buffer_;
    int begin_ = 0;
    int count_ = 0;
};
