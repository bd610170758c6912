/*
 * Reads the service's status JSON into AppStatus and decides whether its download link may be
 * offered. Each field goes through one of two helpers on its own, so a wrong type in one field
 * leaves the others intact.
 */
#include "app/core/app_status.h"

#include "app/net/json_reader.h"

#include <QUrl>

namespace quelbor {
namespace {

std::optional<QString> text(const QJsonObject& json, const char* key) {
    return json::trimmedText(json.value(QLatin1String(key)));
}

bool flag(const QJsonObject& json, const char* key) {
    return json::trueOnly(json.value(QLatin1String(key)));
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
    // StrictMode refuses malformed text that the tolerant default would try to repair. Validity
    // alone is not enough, since http and file addresses are valid too, hence the scheme and host
    // tests.
    const QUrl url(*downloadUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return std::nullopt;
    // Callers get the parsed address in encoded form, not the raw text that was received.
    return url.toString(QUrl::FullyEncoded);
}

bool AppStatus::canOfferDownload(bool canFetchItsOwnUpdate) const {
    return canFetchItsOwnUpdate && safeDownloadUrl().has_value();
}

} // namespace quelbor
