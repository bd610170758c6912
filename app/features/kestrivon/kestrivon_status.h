#pragma once
// The account's route status for the screens that show it (the home page's
// exit lane and volume card): read on the first watch, refreshed with the old
// value still shown, dropped at sign-out.

#include "app/core/provider.h"
#include "app/features/billing/loadable.h"
#include "app/features/kestrivon/kestrivon_api.h"

#include <memory>
#include <optional>

namespace quelbor {

class KestrivonStatusController : public billing::Loadable {
    Q_OBJECT
public:
    explicit KestrivonStatusController(std::shared_ptr<KestrivonApi> api, QObject* parent = nullptr);

    const std::optional<KestrivonStatus>& value() const { return _value; }
    // Failed without a value to show.
    bool failed() const { return !_value && error() != nullptr; }

protected:
    QCoro::Task<std::function<void()>> fetch() override;
    void clearValue() override { _value.reset(); }
    QVariant present() const override { return {}; }

private:
    std::shared_ptr<KestrivonApi> _api;
    std::optional<KestrivonStatus> _value;
};

extern const Provider<KestrivonStatusController> kestrivonStatusProvider;

} // namespace quelbor
