// Refusals on demand, for the client's handling of failure statuses:
//   GET /dev/refusal/<status>  answers that status (400 to 499) with the
//   service's error body, reason "dev_refusal".
#include "tools/devservice/dev_service.h"

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;

void registerRefusal(DevService& s) {
    s.server().route(
        "/dev/refusal/<arg>", QHttpServerRequest::Method::Get, [](int status, const QHttpServerRequest&) {
            if (status < 400 || status > 499)
                return DevService::error(Status::BadRequest, QStringLiteral("وضعیت باید بین ۴۰۰ و ۴۹۹ باشد."),
                                         QStringLiteral("bad_status"));
            return DevService::error(static_cast<Status>(status),
                                     QStringLiteral("درخواست شما پذیرفته نشد (سرویس توسعه)."),
                                     QStringLiteral("dev_refusal"));
        });
}

const DevEndpoints refusal{"refusal", registerRefusal};

} // namespace

} // namespace quelbor::dev
