#include "app/core/app_status.h"

#include <QUrl>

namespace quelbor {
namespace {

std::optional<QString> text(const QJsonObject& json, const char* key) {
    const auto v = json.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

bool flag(const QJsonObject& json, const char* key) {
    const auto v = json.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

} // namespace

AppStatus AppStatus::fromJson(const QJsonObject& json) {
    return AppStatus{
        .maintenance = flag(json, "maintenance"),
        .maintenanceMessage = text(json, "maintenance_message"),
        .blocked = flag(json, "blocked"),
        .blockReason = text(json, "block_reason"),
        .latestVersion = text(json, "latest_version"),
        .changelog = text(json, "changelog"),
        .downloadUrl = text(json, "download_url"),
        .forceUpdate = flag(json, "force_update"),
    };
}

std::optional<QString> AppStatus::safeDownloadUrl() const {
    if (!downloadUrl)
        return std::nullopt;
    const QUrl url(*downloadUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

bool AppStatus::canOfferDownload(bool canFetchItsOwnUpdate) const {
    return canFetchItsOwnUpdate && safeDownloadUrl().has_value();
}

} // namespace quelbor
