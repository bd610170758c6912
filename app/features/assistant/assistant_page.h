#pragma once
// The assistant page's side in C++: it keeps the conversation alive while the
// page is shown (leaving the page forgets it) and decides the input's rules.

#include "app/core/provider.h"
#include "app/features/assistant/assistant_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

// AssistantPage's fixed texts; QML reads each as a property of `texts`.
struct AssistantTexts {
    Q_GADGET
    QML_VALUE_TYPE(assistantTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString intro MEMBER intro CONSTANT)
    Q_PROPERTY(QString share MEMBER share CONSTANT)
    Q_PROPERTY(QString tickets MEMBER tickets CONSTANT)
    Q_PROPERTY(QString hint MEMBER hint CONSTANT)
    Q_PROPERTY(QString send MEMBER send CONSTANT)
public:
    QString title;
    QString intro;
    QString share;
    QString tickets;
    QString hint;
    QString send;
};

class AssistantPage : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* chat READ chatObject NOTIFY attached)
    Q_PROPERTY(quelbor::AssistantTexts texts READ texts CONSTANT)
    Q_PROPERTY(int inputLimit READ inputLimit CONSTANT)
public:
    explicit AssistantPage(QObject* parent = nullptr);
    ~AssistantPage() override;

    void attach(ProviderScope& scope);
    AssistantController* chat() const { return _chat; }
    QObject* chatObject() const;
    static const AssistantTexts& texts();
    static int inputLimit() { return 500; }

    // The send button: some text, and no answer awaited.
    Q_INVOKABLE bool canSend(const QString& text) const;
    // The field holds at most inputLimit() characters.
    Q_INVOKABLE QString clip(const QString& text) const { return text.left(inputLimit()); }
    // Asks `text` when it can go now and says so; otherwise (an answer is
    // awaited, or nothing is typed) nothing happens and the field keeps it.
    Q_INVOKABLE bool send(const QString& text);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void attached();

private:
    ProviderSubscription _subscription;
    QPointer<AssistantController> _chat; // gone with the subscription
};

} // namespace quelbor
