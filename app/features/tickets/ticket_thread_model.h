#pragma once
// The conversation page's side in C++: the thread of one ticket, its answer
// box, and which messages are new to the page (they enter animated, and the
// list follows them to the end).

#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quelbor {

class ProviderScope;
class TicketAnswer;
class TicketThreadController;

// TicketThreadModel's fixed texts; QML reads each as a property of `texts`.
struct TicketThreadTexts {
    Q_GADGET
    QML_VALUE_TYPE(ticketThreadTexts)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString closeTitle MEMBER closeTitle CONSTANT)
    Q_PROPERTY(QString closeMessage MEMBER closeMessage CONSTANT)
    Q_PROPERTY(QString closeCancel MEMBER closeCancel CONSTANT)
    Q_PROPERTY(QString closeConfirm MEMBER closeConfirm CONSTANT)
    Q_PROPERTY(QString closed MEMBER closed CONSTANT)
    Q_PROPERTY(QString replyHint MEMBER replyHint CONSTANT)
    Q_PROPERTY(QString send MEMBER send CONSTANT)
public:
    QString close;
    QString closeTitle;
    QString closeMessage;
    QString closeCancel;
    QString closeConfirm;
    QString closed;
    QString replyHint;
    QString send;
};

class TicketThreadModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(qint64 ticketId READ ticketId WRITE setTicketId NOTIFY attached)
    Q_PROPERTY(QObject* thread READ threadObject NOTIFY attached)
    Q_PROPERTY(QObject* answer READ answerObject NOTIFY attached)
    Q_PROPERTY(quelbor::TicketThreadTexts texts READ texts CONSTANT)
public:
    explicit TicketThreadModel(QObject* parent = nullptr);
    ~TicketThreadModel() override;

    qint64 ticketId() const { return _ticketId; }
    void setTicketId(qint64 id);
    // Reads the thread of this id from `scope` (QML: the engine's scope).
    void attach(ProviderScope& scope);
    TicketThreadController* thread() const { return _thread.get(); }
    TicketAnswer* answer() const { return _answer.get(); }
    QObject* threadObject() const;
    QObject* answerObject() const;
    static const TicketThreadTexts& texts();

    // True when the thread now holds more messages than the page has shown:
    // the page then follows the list to its end.
    Q_INVOKABLE bool takeNewMessages(int count);
    // True the first time a message is shown on this page.
    Q_INVOKABLE bool firstShow(qint64 messageId);
    // After the user said yes in the dialog; a refusal arrives as `failed`.
    Q_INVOKABLE void closeTicket();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void attached();
    void failed(const QString& message);

private:
    qint64 _ticketId = 0;
    std::shared_ptr<TicketThreadController> _thread;
    std::unique_ptr<TicketAnswer> _answer;
    int _shown = 0;
    QSet<qint64> _seen;
};

} // namespace quelbor
