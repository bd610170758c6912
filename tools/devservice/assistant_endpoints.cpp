// The help assistant: answers from a small table by keyword, with links and
// suggested questions. A question containing "خطا" is refused as the service
// refuses an overloaded assistant.
#include "tools/devservice/dev_service.h"

#include <QJsonArray>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;

struct Answer {
    const char* keyword;
    const char* response;
    QJsonArray actions;
    QJsonArray suggestions;
};

QJsonObject action(const char* label, const char* href) {
    return {{"label", QString::fromUtf8(label)}, {"href", QString::fromUtf8(href)}};
}

const std::vector<Answer>& table() {
    static const std::vector<Answer> answers{
        {"وصل", "  برای اتصال، **دکمهٔ روشن** را در صفحهٔ خانه بزنید.  ",
         QJsonArray{action("راهنمای اتصال", "guide/connect"),
                    action("دستگاه‌ها", "/dashboard/devices?from=bot")},
         QJsonArray{"پینگ بالا", "قطعی", "دستگاه دوم", "پلن‌ها", "تمدید", "هزینه"}},
        {"پلن", "فهرست __پلن‌ها__ و قیمت‌ها در صفحهٔ اشتراک است.",
         QJsonArray{
             action("پلن‌ها", "/pricing?ref=bot"), 7, action("کانال", "tg://resolve?domain=quelbor"),
             QJsonObject{{"label", 3}, {"href", "/pricing"}}, action("جای دیگر", "https://example.com/x")},
         QJsonArray{}},
    };
    return answers;
}

void registerAssistant(DevService& s) {
    s.server().route(
        "/api/public/chatbot", QHttpServerRequest::Method::Post, [](const QHttpServerRequest& r) {
            const auto body = DevService::jsonBody(r);
            if (!body || !body->value("message").isString() || !body->value("session_id").isString())
                return DevService::error(Status::UnprocessableEntity, QStringLiteral("پرسش خوانا نبود."),
                                         "validation_error");
            const QString message = body->value("message").toString();
            if (message.contains(QStringLiteral("خطا")))
                return DevService::error(Status::ServiceUnavailable,
                                         QStringLiteral("دستیار فعلاً در دسترس نیست."));
            for (const auto& a : table())
                if (message.contains(QString::fromUtf8(a.keyword))) {
                    QJsonObject answer{{"response", QString::fromUtf8(a.response)}, {"actions", a.actions}};
                    if (!a.suggestions.isEmpty())
                        answer.insert("suggested_keywords", a.suggestions);
                    return DevService::json(answer);
                }
            return DevService::json(QJsonObject{
                {"response", QStringLiteral("جوابی در راهنما پیدا نکردم؛ اگر حل نشد تیکت بزنید.")},
                {"actions", QJsonArray{action("تیکت", "/dashboard/tickets")}},
                {"suggested_keywords", QJsonArray{"چطور وصل بشم؟"}}});
        });
}

const DevEndpoints assistant{"assistant", registerAssistant};

} // namespace

} // namespace quelbor::dev
