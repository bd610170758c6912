#pragma once
// The account pages' fixed texts, each a property (QML: AccountTexts.<name>).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

class AccountTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString signOut MEMBER signOut CONSTANT)
    Q_PROPERTY(QString signOutQuestion MEMBER signOutQuestion CONSTANT)
    Q_PROPERTY(QString signOutConfirm MEMBER signOutConfirm CONSTANT)
    Q_PROPERTY(QString signOutStay MEMBER signOutStay CONSTANT)
    Q_PROPERTY(QString profileTitle MEMBER profileTitle CONSTANT)
    Q_PROPERTY(QString firstName MEMBER firstName CONSTANT)
    Q_PROPERTY(QString lastName MEMBER lastName CONSTANT)
    Q_PROPERTY(QString phoneSection MEMBER phoneSection CONSTANT)
    Q_PROPERTY(QString verified MEMBER verified CONSTANT)
    Q_PROPERTY(QString smsSection MEMBER smsSection CONSTANT)
    Q_PROPERTY(QString smsTitle MEMBER smsTitle CONSTANT)
    Q_PROPERTY(QString smsSubtitle MEMBER smsSubtitle CONSTANT)
    Q_PROPERTY(QString save MEMBER save CONSTANT)
    Q_PROPERTY(QString notificationsTitle MEMBER notificationsTitle CONSTANT)
    Q_PROPERTY(QString markAllRead MEMBER markAllRead CONSTANT)
    Q_PROPERTY(QString emptyTitle MEMBER emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage CONSTANT)
public:
    explicit AccountTexts(QObject* parent = nullptr);

    QString signOut;
    QString signOutQuestion;
    QString signOutConfirm;
    QString signOutStay;
    QString profileTitle;
    QString firstName;
    QString lastName;
    QString phoneSection;
    QString verified;
    QString smsSection;
    QString smsTitle;
    QString smsSubtitle;
    QString save;
    QString notificationsTitle;
    QString markAllRead;
    QString emptyTitle;
    QString emptyMessage;
};

} // namespace quelbor
