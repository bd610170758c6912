#include "app/features/consoles/console_setup.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/identity/ip_registrar.h"
#include "app/features/services/json_shape_fields.h"
#include "app/net/api_client.h"
#include "app/net/bounded_text.h"
#include "app/net/digits.h"
#include "app/ui_kit/snack.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>

namespace quelbor {

ConsoleCheckState parseConsoleCheckState(const QString& t) {
    static const std::pair<const char*, ConsoleCheckState> names[] = {
        {"unregistered", ConsoleCheckState::unregistered},
        {"elsewhere", ConsoleCheckState::elsewhere},
        {"silent", ConsoleCheckState::silent},
        {"unserved", ConsoleCheckState::unserved},
        {"serving", ConsoleCheckState::serving},
        {"stalled", ConsoleCheckState::stalled}};
    for (const auto& [name, value] : names)
        if (t == QLatin1String(name))
            return value;
    return ConsoleCheckState::unknown;
}

ConsoleCheckEvidence ConsoleCheckEvidence::fromJson(const QJsonObject& o) {
    ConsoleCheckEvidence e;
    e.domain = json::textOr(o, "domain");
    e.groupLabel = json::textOr(o, "group_label");
    e.responseLabel = json::textOr(o, "response_label");
    e.console = json::flag(o, "console");
    e.ageSeconds = json::intOr(o, "age_seconds");
    json::expectText(o, "group");
    json::expectText(o, "kind");
    json::expectText(o, "response_type");
    return e;
}

ConsoleCheck ConsoleCheck::fromJson(const QJsonObject& o) {
    ConsoleCheck c;
    c.state = parseConsoleCheckState(json::textOr(o, "state"));
    c.title = boundedText(json::textOr(o, "title"), textRoom::line);
    c.message = boundedText(json::textOr(o, "message"), textRoom::paragraph);
    c.nextStep = json::optionalText(o, "next_step");
    if (c.nextStep)
        c.nextStep = boundedText(*c.nextStep, textRoom::paragraph);
    const QString action = json::textOr(o, "action");
    c.action = action == QLatin1String("register")   ? ConsoleCheckAction::registerAddress
               : action == QLatin1String("services") ? ConsoleCheckAction::services
                                                     : ConsoleCheckAction::none;
    c.note = json::optionalText(o, "note");
    if (c.note)
        c.note = boundedText(*c.note, textRoom::paragraph);
    c.windowSeconds = json::intOr(o, "window_seconds");
    c.watching = json::strictTextsOf(o, "watching");
    c.currentIp = json::optionalText(o, "current_ip");
    c.browsingElsewhere = json::flag(o, "browsing_elsewhere");
    c.queries = json::intOr(o, "queries");
    c.lastSeenSeconds = json::optionalInt(o, "last_seen_seconds");
    c.served = json::intOr(o, "served");
    c.evidence = json::records<ConsoleCheckEvidence>(json::strictObjectsOf(o, "evidence"));
    json::expectNumber(o, "last_served_seconds");
    return c;
}

ConsoleDevice ConsoleDevice::fromJson(const QJsonObject& o) {
    ConsoleDevice d;
    d.id = json::textOr(o, "id");
    d.name = json::textOr(o, "name");
    d.steps = json::strictTextsOf(o, "steps");
    d.acceptsSecondary = json::flagUnlessFalse(o, "accepts_secondary");
    d.note = json::optionalText(o, "note");
    return d;
}

ConsoleSetup ConsoleSetup::fromJson(const QJsonObject& o) {
    ConsoleSetup s;
    s.primaryDns = json::textOr(o, "primary_dns");
    s.secondaryDns = json::textOr(o, "secondary_dns");
    s.devices = json::records<ConsoleDevice>(json::strictObjectsOf(o, "devices"));
    s.generalNotes = json::strictTextsOf(o, "general_notes");
    const QJsonValue cg = o.value(QStringLiteral("cgnat"));
    if (cg.isObject()) {
        const QJsonObject n = cg.toObject();
        s.cgnat = {json::textOr(n, "title"), json::textOr(n, "message")};
    }
    return s;
}

QCoro::Task<ConsoleCheck> ConsoleRepository::check() {
    co_return ConsoleCheck::fromJson(co_await _api->get(QStringLiteral("/api/user/dns/console-check")));
}

QCoro::Task<ConsoleSetup> ConsoleRepository::setup() {
    co_return ConsoleSetup::fromJson(co_await _api->get(QStringLiteral("/api/public/console-setup")));
}

const Provider<ConsoleRepository> consoleRepositoryProvider{
    "consoleRepositoryProvider",
    [](ProviderScope& scope) { return std::make_shared<ConsoleRepository>(scope.get(apiClientProvider)); }};

void ConsoleSetupController::load() {
    if (_started)
        return;
    runDetached(invalidate(), "console setup");
}

QCoro::Task<> ConsoleSetupController::invalidate() {
    _started = true;
    const quint64 generation = ++_generation;
    auto repository = _repository ? _repository() : nullptr;
    if (!repository)
        co_return;
    ++_reads;
    _value = _value.toLoading();
    emit changed();
    QPointer<ConsoleSetupController> self(this);
    std::optional<ConsoleSetup> read;
    std::exception_ptr failure;
    try {
        read = co_await repository->setup();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != _generation)
        co_return;
    if (read) {
        _current = std::move(read);
        _value = _value.toData(QVariant(true));
    } else {
        _value = _value.toError(kit::AsyncError::from(failure));
    }
    emit changed();
}

const Provider<ConsoleSetupController> consoleSetupProvider{
    "consoleSetupProvider", [](ProviderScope& scope) {
        return std::make_shared<ConsoleSetupController>(
            [&scope] { return scope.get(consoleRepositoryProvider); });
    }};

} // namespace quelbor
