#pragma once
// The service's gate: whether this copy may be used now.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quelbor {

struct AppStatus {
    bool maintenance = false;
    std::optional<QString> maintenanceMessage;
    bool blocked = false;
    std::optional<QString> blockReason;
    std::optional<QString> latestVersion;
    std::optional<QString> changelog;
    std::optional<QString> downloadUrl;
    bool forceUpdate = false;

    bool operator==(const AppStatus&) const = default;

    // Never fails: flags are true only for JSON true, texts only when not blank.
    static AppStatus fromJson(const QJsonObject& json);
    // The open gate: no answer, or a service that cannot be reached.
    static AppStatus open() { return {}; }

    // A download link is offered only in builds that fetch their own update,
    // and only for an https address with a host.
    bool canOfferDownload(bool canFetchItsOwnUpdate) const;
    std::optional<QString> safeDownloadUrl() const;
};

} // namespace quelbor
