#include "app/features/dns/engine_view.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/dns/dns_engine.h"

#include <array>

namespace quelbor {

EngineView::EngineView(std::shared_ptr<DnsEngine> engine, QObject* parent)
    : QObject(parent)
    , _engine(std::move(engine)) {
    QObject::connect(_engine.get(), &DnsEngine::stateChanged, this, &EngineView::changed);
}

QString EngineView::phaseText(ConnectionPhase phase) {
    static const std::array<const char*, 7> texts{
        "خاموش", "در حال ثبت دستگاه…", "در انتظار اجازه",  "در حال اتصال…",
        "متصل",  "در حال قطع…",        "اتصال برقرار نشد",
    };
    return QString::fromUtf8(texts.at(static_cast<std::size_t>(phase)));
}

const EngineState& EngineView::_state() const {
    return _engine->state();
}

QString EngineView::phase() const {
    return phaseName(_state().phase);
}
QString EngineView::phaseText() const {
    return phaseText(_state().phase);
}
bool EngineView::failed() const {
    return _state().phase == ConnectionPhase::failed;
}

QString EngineView::faultText() const {
    if (!failed())
        return {};
    if (_state().advice)
        return *_state().advice;
    return _state().fault ? defaultAdvice(*_state().fault) : engine_texts::startFailedWithoutFault();
}

qint64 EngineView::answered() const {
    return _state().queriesAnswered;
}
qint64 EngineView::blocked() const {
    return _state().queriesBlocked;
}

QString EngineView::heldNotice() const {
    if (_heldPreview)
        return *_heldPreview;
    if (!_engine->windowsStillOurs() || _state().phase == ConnectionPhase::stopping)
        return {};
    return _state().notice.value_or(_engine->tunnel()->heldNotice());
}

void EngineView::previewHeldNotice(std::optional<QString> notice) {
    _heldPreview = std::move(notice);
    emit changed();
}

QString EngineView::restoreLabel() {
    return QStringLiteral("بازگرداندن DNS ویندوز");
}

void EngineView::restoreDns() {
    runDetached(_engine->disconnect(), "engine restore");
}

void EngineView::toggle() {
    runDetached(_engine->toggle(), "engine toggle");
}

const Provider<EngineView> engineViewProvider{
    "engineViewProvider",
    [](ProviderScope& scope) { return std::make_shared<EngineView>(scope.get(dnsEngineProvider)); }};

EngineView* EngineView::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, engineViewProvider);
}

} // namespace quelbor
