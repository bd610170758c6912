#include "app/core/router.h"

namespace quelbor {

std::vector<PageEntry> pageTableFor(ReleaseChannel channel, bool desktopLayout) {
    auto table = defaultPageTable(channel);
    if (desktopLayout)
        return table;
    struct Swap {
        const char* pattern;
        const char* title;
        const char* page;
    };
    static const Swap swaps[] = {
        {"/home", "HomeScreen", "features/home/HomeScreen.qml"},
        {"/services", "ServicesScreen", "features/services/ServicesScreen.qml"},
        {"/subscription", "SubscriptionScreen", "features/billing/SubscriptionScreen.qml"},
        {"/account", "AccountScreen", "features/account/AccountScreen.qml"},
    };
    for (auto& entry : table) {
        for (const auto& s : swaps) {
            if (entry.pattern == QLatin1String(s.pattern)) {
                entry.title = QString::fromLatin1(s.title);
                entry.page = QString::fromLatin1(s.page);
            }
        }
        // The route screens are the compact layout's own: no detour to the desktop route page.
        if (entry.pattern == QLatin1String("/account/kestrivon"))
            entry.redirect.clear();
    }
    return table;
}

} // namespace quelbor
