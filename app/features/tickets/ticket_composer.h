#pragma once
// The new-ticket form and the answer box. Both keep what the user typed until
// the service has taken it: a refused ticket or answer loses no text.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class TicketsController;
class TicketThreadController;

// TicketDraft's fixed texts; QML reads each as a property of `texts`.
struct TicketDraftTexts {
    Q_GADGET
    QML_VALUE_TYPE(ticketDraftTexts)
    Q_PROPERTY(QString sheetTitle MEMBER sheetTitle CONSTANT)
    Q_PROPERTY(QString newTicket MEMBER newTicket CONSTANT)
    Q_PROPERTY(QString write MEMBER write CONSTANT)
    Q_PROPERTY(QString subject MEMBER subject CONSTANT)
    Q_PROPERTY(QString body MEMBER body CONSTANT)
    Q_PROPERTY(QString bodyHint MEMBER bodyHint CONSTANT)
    Q_PROPERTY(QString send MEMBER send CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
public:
    QString sheetTitle;
    QString newTicket;
    QString write;
    QString subject;
    QString body;
    QString bodyHint;
    QString send;
    QString close;
};

class TicketDraft : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TicketDraft)
    QML_SINGLETON
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY changed)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
    Q_PROPERTY(QString department READ department WRITE setDepartment NOTIFY changed)
    Q_PROPERTY(QStringList departmentKeys READ departmentKeys CONSTANT)
    Q_PROPERTY(QStringList departmentLabels READ departmentLabels CONSTANT)
    Q_PROPERTY(QString departmentLabel READ departmentLabel NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The composer sheet's and the support page's fixed texts, each a property.
    Q_PROPERTY(quelbor::TicketDraftTexts texts READ texts CONSTANT)
public:
    static TicketDraft* create(QQmlEngine* engine, QJSEngine*);
    explicit TicketDraft(std::shared_ptr<TicketsController> tickets);
    static const TicketDraftTexts& texts();

    QString subject() const { return _subject; }
    QString body() const { return _body; }
    QString department() const { return _department; }
    void setSubject(const QString& v);
    void setBody(const QString& v);
    // An empty choice falls back to "general".
    void setDepartment(const QString& v);
    QStringList departmentKeys() const;
    QStringList departmentLabels() const;
    QString departmentLabel() const;
    bool busy() const { return _busy; }
    // Trimmed subject over 2 and body over 4 UTF-16 units.
    bool valid() const;

    // Creates the ticket; on success the form empties and `created` carries the
    // id (0 when the service gave none); a refusal keeps the texts and emits `failed`.
    QCoro::Task<> submit();
    Q_INVOKABLE void submitDetached();
    // Back to an empty form; a submission on its way is no longer this form's.
    void drop();
    // The sheet closed without sending: what was typed goes with it (a
    // submission on its way still completes).
    Q_INVOKABLE void discard();

signals:
    void changed();
    void created(qint64 id);
    void failed(const QString& message);

private:
    std::shared_ptr<TicketsController> _tickets;
    QString _subject, _body, _department = QStringLiteral("general");
    bool _busy = false;
    quint64 _generation = 0;
};

// The new-ticket form of the screens; dropped at sign-out, so the next account
// starts with an empty one.
extern const Provider<TicketDraft> ticketDraftProvider;

class TicketAnswer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    explicit TicketAnswer(std::shared_ptr<TicketThreadController> thread);

    QString text() const { return _text; }
    void setText(const QString& v);
    bool busy() const { return _busy; }
    bool canSend() const { return !_busy && !_text.trimmed().isEmpty(); }

    QCoro::Task<> send();
    Q_INVOKABLE void sendDetached();
    // Asks the thread to close; a refusal becomes `failed`.
    Q_INVOKABLE void closeTicket();

signals:
    void changed();
    void failed(const QString& message);

private:
    std::shared_ptr<TicketThreadController> _thread;
    QString _text;
    bool _busy = false;
};

} // namespace quelbor
