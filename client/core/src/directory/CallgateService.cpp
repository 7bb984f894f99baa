/*
 * Calls a remote web-service method through the callgate library and converts the result into a
 * WebAnswer. A data-set answer becomes rows of GBK-decoded strings. Any other answer becomes the
 * first value of the first plain record, or an empty string.
 */
#include <callgate/callgate.h>
#include <clientcore/directory/WebService.h>

#include "common/GbkText.h"

namespace clientcore {

CallgateService::CallgateService(QString url, QString nameSpace)
    : url_(std::move(url)), nameSpace_(std::move(nameSpace)) {}

std::optional<WebAnswer> CallgateService::call(const QString& method, const QByteArray& block) {
    auto handle =
        callgate::Run_MiService(url_.toStdString(), nameSpace_.toStdString(), method.toStdString(),
                                reinterpret_cast<const std::uint8_t*>(block.constData()),
                                static_cast<std::size_t>(block.size()));
    // A missing handle means the call itself failed, and callers see nullopt rather than an empty
    // answer.
    if (!handle) return std::nullopt;
    WebAnswer answer;
    const int count = callgate::Get_ReturnCount(handle, &answer.dataSet);
    if (answer.dataSet) {
        for (int k = 0; k < count; ++k) {
            soapline::StringArray values;
            // A record that cannot be read is skipped, so the rows may be fewer than count.
            if (!callgate::Get_PostOneRecord(handle, k, &values)) continue;
            QStringList row;
            for (const std::string& v : values) row.append(fromGbk(v));
            answer.rows.append(row);
        }
    } else if (const soapline::ReturnRecord* r = callgate::Get_PostResult(handle)) {
        answer.plain = r->count > 0 && !r->values[0].empty() ? fromGbk(r->values[0][0]) : QString();
    }
    // The handle is closed only after every value has been copied into QStrings.
    callgate::Close_Service(handle);
    return answer;
}

}  // namespace clientcore
