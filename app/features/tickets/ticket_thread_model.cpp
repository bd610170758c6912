#include "app/features/tickets/ticket_thread_model.h"

#include "app/core/qml_scope.h"
#include "app/features/tickets/ticket_composer.h"
#include "app/features/tickets/tickets_controller.h"

#include <QJSEngine>

namespace quelbor {

TicketThreadModel::TicketThreadModel(QObject* parent)
    : QObject(parent) {}

TicketThreadModel::~TicketThreadModel() = default;

void TicketThreadModel::setTicketId(qint64 id) {
    if (_thread || id == _ticketId)
        return; // a page shows one ticket for its whole life
    _ticketId = id;
    emit attached();
}

void TicketThreadModel::attach(ProviderScope& scope) {
    if (_thread)
        return;
    _thread = scope.get(ticketThreadProvider(_ticketId));
    _answer = std::make_unique<TicketAnswer>(_thread);
    QJSEngine::setObjectOwnership(_thread.get(), QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(_answer.get(), QJSEngine::CppOwnership);
    connect(_answer.get(), &TicketAnswer::failed, this, &TicketThreadModel::failed);
    _thread->load();
    emit attached();
}

void TicketThreadModel::componentComplete() {
    if (auto* scope = scopeOf(this))
        attach(*scope);
}

QObject* TicketThreadModel::threadObject() const {
    return _thread.get();
}

QObject* TicketThreadModel::answerObject() const {
    return _answer.get();
}

const TicketThreadTexts& TicketThreadModel::texts() {
    // clang-format off
    static const TicketThreadTexts all{
        .close = QStringLiteral("بستن"),
        .closeTitle = QStringLiteral("بستن تیکت"),
        .closeMessage = QStringLiteral("بعد از بستن دیگر نمی‌توانید به این تیکت پاسخ بدهید. اگر بعداً باز "
                                            "هم سؤالی داشتید، تیکت تازه‌ای بزنید."),
        .closeCancel = QStringLiteral("انصراف"),
        .closeConfirm = QStringLiteral("ببند"),
        .closed = QStringLiteral("این تیکت بسته شده است."),
        .replyHint = QStringLiteral("پاسخ شما…"),
        .send = QStringLiteral("فرستادن"),
    };
    // clang-format on
    return all;
}

bool TicketThreadModel::takeNewMessages(int count) {
    if (count <= _shown)
        return false;
    _shown = count;
    return true;
}

bool TicketThreadModel::firstShow(qint64 messageId) {
    if (_seen.contains(messageId))
        return false;
    _seen.insert(messageId);
    return true;
}

void TicketThreadModel::closeTicket() {
    if (_answer)
        _answer->closeTicket();
}

} // namespace quelbor
