/*
 * Turns each web-service call into a registered soapline::MyRong handle and answers queries only
 * for handles still in that registry. Run_MiService packs a raw parameter block with tamp::YaData
 * and wraps it in Base64 before the call; Run_Service sends the caller's XML as given. A handle
 * stays valid from a successful Run_* call until Close_Service destroys it. Free_Web only empties
 * its results.
 */
#include <callgate/callgate.h>

#include "Registry.h"

#include <soapline/CBase64.h>
#include <tamp/tamp.h>

#include <vector>

namespace callgate {
namespace {

Registry<soapline::MyRong>& handles() {
    static Registry<soapline::MyRong> registry;
    return registry;
}

// The packed form of a parameter block, as the service expects it.
std::string packedParams(const std::uint8_t* block, std::size_t length) {
    // length * 10 bytes is the room offered to YaData; packedLength goes in as that room and comes
    // back as the packed size, with 0 meaning failure.
    std::vector<std::uint8_t> packed(length * 10);
    std::size_t packedLength = packed.size();
    tamp::YaData(block, length, packed.data(), &packedLength, nullptr);
    if (packedLength == 0) return {};
    packed.resize(packedLength);
    // A line length beyond the output keeps the text on one line.
    const std::string text = soapline::CBase64::Encode(packed, packedLength * 5);
    // The length sent is that of the packed bytes, not of the original block.
    return "<ParamData>" + text + "</ParamData><ParamDataLength>" + std::to_string(packedLength) +
           "</ParamDataLength>";
}

ServiceHandle call(const std::string& url, const std::string& nameSpace, const std::string& method,
                   const std::string& paramXml) {
    auto rong = std::make_unique<soapline::MyRong>();
    // A failed call destroys its MyRong here, so no handle exists for it.
    if (!rong->RunFunc(url, nameSpace, method, paramXml)) return nullptr;
    return handles().add(std::move(rong));
}

}  // namespace

ServiceHandle Run_MiService(const std::string& url, const std::string& nameSpace,
                            const std::string& method, const std::uint8_t* block,
                            std::size_t length) {
    if (block == nullptr || length == 0) return nullptr;
    const std::string params = packedParams(block, length);
    if (params.empty()) return nullptr;
    return call(url, nameSpace, method, params);
}

ServiceHandle Run_Service(const std::string& url, const std::string& nameSpace,
                          const std::string& method, const std::string& paramXml) {
    return call(url, nameSpace, method, paramXml);
}

int Get_ReturnCount(ServiceHandle handle, bool* isDataSet) {
    // Cleared first, so a refused handle also reports no data set.
    if (isDataSet) *isDataSet = false;
    if (!handles().contains(handle)) return 0;
    return handle->GetRecordCount(isDataSet);
}

const soapline::ReturnRecord* Get_PostResult(ServiceHandle handle) {
    return handles().contains(handle) ? handle->GetResult(false) : nullptr;
}

const soapline::ReturnRecord* Get_PostOtherResult(ServiceHandle handle) {
    return handles().contains(handle) ? handle->GetResult(true) : nullptr;
}

bool Get_PostOneRecord(ServiceHandle handle, int index, soapline::StringArray* values) {
    if (!handles().contains(handle) || values == nullptr) return false;
    return handle->GetOneRecord(index, *values);
}

void Free_Web(ServiceHandle handle) {
    // The handle stays registered after this and still needs Close_Service.
    if (handles().contains(handle)) handle->RemoveOut(0);
}

bool Close_Service(ServiceHandle handle) {
    return handles().remove(handle) != nullptr;
}

}  // namespace callgate
