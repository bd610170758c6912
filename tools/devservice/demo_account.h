#pragma once
// What an account of the development service holds when it is first seen, in
// one place: every endpoint that answers one of these figures takes it from
// here, so the screens tell one story. The wallet's balance is the sum of its
// movements (the top-up that opened it and the reward of the invitee who
// bought), the referral page's earnings are its rewarded invitees', and the
// devices page and the route page count the account's devices against the
// one limit of its plan.

#include <QList>
#include <QString>

namespace quelbor::dev {

struct DemoInvitee {
    QString phoneMasked;
    QString status; // "rewarded", "pending", …
    QString statusLabel;
    qint64 rewardToman = 0;
};

struct DemoAccount {
    QString planName = QStringLiteral("خانواده");
    int deviceLimit = 2; // the account's devices, the route's among them
    qint64 topUpIrr = 300000;
    qint64 referrerRewardToman = 20000;
    qint64 refereeRewardToman = 10000;
    qint64 minPurchaseToman = 200000;
    QList<DemoInvitee> invitees{
        {QStringLiteral("0912***6789"), QStringLiteral("rewarded"), QStringLiteral("پاداش داده شد"), 20000},
        {QStringLiteral("0935***2233"), QStringLiteral("pending"), QStringLiteral("در انتظار خرید"), 0},
    };

    // The rewards paid into the wallet so far.
    qint64 earnedToman() const {
        qint64 sum = 0;
        for (const auto& i : invitees)
            if (i.status == QLatin1String("rewarded"))
                sum += i.rewardToman;
        return sum;
    }
    static constexpr qint64 rialsPerToman = 10;
};

inline const DemoAccount& demoAccount() {
    static const DemoAccount account;
    return account;
}

} // namespace quelbor::dev
