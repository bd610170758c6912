#include "app/features/dns/kestrivon_seam.h"

namespace quelbor {

QCoro::Task<KestrivonStart> KestrivonStarter::prepare(KestrivonSettings) {
    throw KestrivonSkipped(QStringLiteral("مسیر ویژه هنوز باز نشده است؛ فعلاً فقط DNS وصل شد."));
    co_return KestrivonStart{};
}

QCoro::Task<> KestrivonStarter::forget() {
    co_return;
}

QCoro::Task<bool> WindowsKestrivon::start(KestrivonStart) {
    _lastError = QStringLiteral("missing");
    co_return false;
}

QCoro::Task<> WindowsKestrivon::learn(QByteArray) {
    co_return;
}

QCoro::Task<> WindowsKestrivon::stop() {
    co_return;
}

const Provider<KestrivonSettings> kestrivonSettingsProvider{
    "kestrivonSettingsProvider", [](ProviderScope&) { return std::make_shared<KestrivonSettings>(); }};
const Provider<KestrivonStarter> kestrivonStarterProvider{
    "kestrivonStarterProvider", [](ProviderScope&) { return std::make_shared<KestrivonStarter>(); }};
const Provider<WindowsKestrivon> windowsKestrivonProvider{
    "windowsKestrivonProvider", [](ProviderScope&) { return std::make_shared<WindowsKestrivon>(); }};

} // namespace quelbor
