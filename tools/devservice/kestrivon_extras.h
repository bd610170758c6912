#pragma once
// The route feature's extra volume on the development service: what each
// user bought this month and the answers already given per request id, so a
// purchase sent again with its request id is answered again, never charged
// twice.

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <utility>

namespace quelbor::dev {

struct DevRouteExtras {
    qint64 walletToman = 0; // the demo wallet starts empty
    int answersToLose = 0;  // purchases applied but answered as a gateway time-out
    int charges = 0;
    QHash<qint64, qint64> boughtBytes;                          // user → bytes bought this month
    QHash<std::pair<qint64, QString>, QJsonObject> byRequestId; // (user, request id) → the pack bought
    // The user's route status, set by the route endpoints.
    std::function<QJsonObject(qint64 user)> status;
};

} // namespace quelbor::dev
