#include "app/features/kestrivon/screens/route_page_model.h"

#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_control.h"

namespace quelbor {

// The server card (exitChanged).

QVariantMap RoutePageModel::exitSummaryView() const {
    const std::optional<KestrivonStatus>& status = this->status();
    if (!status)
        return {};
    const route_page::ExitSummary s =
        route_page::exitSummary(*status, _deps.settings ? _deps.settings->state().exit : std::nullopt);
    return {{"flag", s.flag},         {"code", s.code},          {"automatic", s.automatic},
            {"title", s.title},       {"subtitle", s.subtitle},  {"ping", s.ping},
            {"pingTone", s.pingTone}, {"pingLevel", s.pingLevel}};
}

} // namespace quelbor
