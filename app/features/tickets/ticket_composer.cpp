#include "app/features/tickets/ticket_composer.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/tickets/tickets_controller.h"
#include "app/net/api_exception.h"
#include "app/net/session.h"

#include <QPointer>

namespace quelbor {

TicketDraft::TicketDraft(std::shared_ptr<TicketsController> tickets)
    : _tickets(std::move(tickets)) {}

void TicketDraft::setSubject(const QString& v) {
    if (v != _subject) {
        _subject = v;
        emit changed();
    }
}

void TicketDraft::setBody(const QString& v) {
    if (v != _body) {
        _body = v;
        emit changed();
    }
}

void TicketDraft::setDepartment(const QString& v) {
    const QString next = v.isEmpty() ? QStringLiteral("general") : v;
    if (next != _department) {
        _department = next;
        emit changed();
    }
}

QStringList TicketDraft::departmentKeys() const {
    return tickets::departments();
}

QStringList TicketDraft::departmentLabels() const {
    QStringList out;
    for (const auto& k : tickets::departments())
        out << tickets::departmentLabel(k);
    return out;
}

QString TicketDraft::departmentLabel() const {
    return tickets::departmentLabel(_department);
}

const TicketDraftTexts& TicketDraft::texts() {
    static const TicketDraftTexts all{
        .sheetTitle = QStringLiteral("تیکت تازه"),
        .newTicket = QStringLiteral("تیکت تازه"),
        .write = QStringLiteral("نوشتن تیکت"),
        .subject = QStringLiteral("موضوع"),
        .body = QStringLiteral("شرح ماجرا"),
        .bodyHint = QStringLiteral(
            "هرچه بیشتر توضیح دهید، سریع‌تر جواب می‌گیرید."),
        .send = QStringLiteral("ارسال"),
        .close = QStringLiteral("بستن"),
    };
    return all;
}

bool TicketDraft::valid() const {
    return _subject.trimmed().size() > 2 && _body.trimmed().size() > 4;
}

QCoro::Task<> TicketDraft::submit() {
    if (_busy || !valid())
        co_return;
    QPointer<TicketDraft> self(this);
    const quint64 generation = _generation;
    _busy = true;
    emit changed();
    std::optional<qint64> id;
    QString failure;
    try {
        const QString body = _body.trimmed(), subject = _subject.trimmed();
        id = co_await _tickets->create(body, _department, subject);
    } catch (const ApiException& e) {
        failure = e.message();
    }
    if (!self || generation != _generation)
        co_return;
    _busy = false;
    if (id) {
        _subject.clear();
        _body.clear();
        _department = QStringLiteral("general");
    }
    emit changed();
    if (id)
        emit created(*id);
    else
        emit failed(failure);
}

void TicketDraft::submitDetached() {
    runDetached(submit(), "ticket create");
}

void TicketDraft::drop() {
    ++_generation;
    const bool empty = _subject.isEmpty() && _body.isEmpty() && _department == QStringLiteral("general");
    if (empty && !_busy)
        return;
    _subject.clear();
    _body.clear();
    _department = QStringLiteral("general");
    _busy = false;
    emit changed();
}

void TicketDraft::discard() {
    if (_subject.isEmpty() && _body.isEmpty() && _department == QStringLiteral("general"))
        return;
    _subject.clear();
    _body.clear();
    _department = QStringLiteral("general");
    emit changed();
}

TicketAnswer::TicketAnswer(std::shared_ptr<TicketThreadController> thread)
    : _thread(std::move(thread)) {}

void TicketAnswer::setText(const QString& v) {
    if (v != _text) {
        _text = v;
        emit changed();
    }
}

QCoro::Task<> TicketAnswer::send() {
    if (!canSend())
        co_return;
    QPointer<TicketAnswer> self(this);
    _busy = true;
    emit changed();
    const QString sent = _text.trimmed();
    QString failure;
    bool ok = true;
    try {
        co_await _thread->reply(sent);
    } catch (const ApiException& e) {
        ok = false;
        failure = e.message();
    }
    if (!self)
        co_return;
    _busy = false;
    if (ok)
        _text.clear();
    emit changed();
    if (!ok)
        emit failed(failure);
}

void TicketAnswer::sendDetached() {
    runDetached(send(), "ticket reply");
}

void TicketAnswer::closeTicket() {
    runDetached(
        [](QPointer<TicketAnswer> self, std::shared_ptr<TicketThreadController> thread) -> QCoro::Task<> {
            try {
                co_await thread->close();
            } catch (const ApiException& e) {
                if (self)
                    emit self->failed(e.message());
            }
        }(this, _thread),
        "ticket close");
}

const Provider<TicketDraft> ticketDraftProvider{
    "ticketDraftProvider", [](ProviderScope& scope) {
        auto draft = std::make_shared<TicketDraft>(scope.get(ticketsProvider));
        auto session = scope.get(sessionProvider);
        QObject::connect(session.get(), &SessionController::stateChanged, draft.get(),
                         [d = draft.get()](SessionStatus s) {
                             if (s == SessionStatus::signedOut)
                                 d->drop();
                         });
        return draft;
    }};

TicketDraft* TicketDraft::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, ticketDraftProvider);
}

} // namespace quelbor
