#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quelbor {

// An access token and a refresh token as the service issues them.
struct TokenPair {
    QString accessToken;  // JSON "access_token"
    QString refreshToken; // JSON "refresh_token"

    // Both keys must hold texts; anything else gives none.
    static std::optional<TokenPair> fromJson(const QJsonObject& json) {
        const QJsonValue a = json.value(QStringLiteral("access_token"));
        const QJsonValue r = json.value(QStringLiteral("refresh_token"));
        if (!a.isString() || !r.isString())
            return std::nullopt;
        return TokenPair{a.toString(), r.toString()};
    }
    QJsonObject toJson() const {
        return {{QStringLiteral("access_token"), accessToken},
                {QStringLiteral("refresh_token"), refreshToken}};
    }

    bool operator==(const TokenPair&) const = default;
};

} // namespace quelbor
