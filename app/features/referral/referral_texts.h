#pragma once
// The referral screen's fixed texts, each a property (QML: ReferralTexts.<name>).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

class ReferralTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString offTitle MEMBER offTitle CONSTANT)
    Q_PROPERTY(QString offMessage MEMBER offMessage CONSTANT)
    Q_PROPERTY(QString yourCode MEMBER yourCode CONSTANT)
    Q_PROPERTY(QString copyCode MEMBER copyCode CONSTANT)
    Q_PROPERTY(QString copied MEMBER copied CONSTANT)
    Q_PROPERTY(QString copyInvite MEMBER copyInvite CONSTANT)
    Q_PROPERTY(QString howItWorks MEMBER howItWorks CONSTANT)
    Q_PROPERTY(QString fairUse MEMBER fairUse CONSTANT)
    Q_PROPERTY(QString earned MEMBER earned CONSTANT)
    Q_PROPERTY(QString invited MEMBER invited CONSTANT)
    Q_PROPERTY(QString emptyTitle MEMBER emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage CONSTANT)
public:
    explicit ReferralTexts(QObject* parent = nullptr);

    QString title;
    QString offTitle;
    QString offMessage;
    QString yourCode;
    QString copyCode;
    QString copied;
    QString copyInvite;
    QString howItWorks;
    QString fairUse;
    QString earned;
    QString invited;
    QString emptyTitle;
    QString emptyMessage;
};

} // namespace quelbor
