#pragma once
// The route feature's fixed texts on the compact home (its card, the exit pill
// and card, the month card) and its compact screens, each a property (QML:
// KestrivonTexts.<name>); a name ending in "Named" takes its value with .arg().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

class KestrivonTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString route MEMBER route CONSTANT)
    Q_PROPERTY(QString dnsTitle MEMBER dnsTitle CONSTANT)
    Q_PROPERTY(QString dnsFoot MEMBER dnsFoot CONSTANT)
    Q_PROPERTY(QString exitCaption MEMBER exitCaption CONSTANT)
    Q_PROPERTY(QString notInPlan MEMBER notInPlan CONSTANT)
    Q_PROPERTY(QString seePlans MEMBER seePlans CONSTANT)
    Q_PROPERTY(QString monthVolume MEMBER monthVolume CONSTANT)
    Q_PROPERTY(QString buy MEMBER buy CONSTANT)
    Q_PROPERTY(QString screenIntro MEMBER screenIntro CONSTANT)
    Q_PROPERTY(QString supported MEMBER supported CONSTANT)
    Q_PROPERTY(QString thisConnection MEMBER thisConnection CONSTANT)
    Q_PROPERTY(QString thisConnectionNote MEMBER thisConnectionNote CONSTANT)
    Q_PROPERTY(QString settings MEMBER settings CONSTANT)
    Q_PROPERTY(QString killSwitch MEMBER killSwitch CONSTANT)
    Q_PROPERTY(QString killSwitchNote MEMBER killSwitchNote CONSTANT)
    Q_PROPERTY(QString smallPackets MEMBER smallPackets CONSTANT)
    Q_PROPERTY(QString smallPacketsNote MEMBER smallPacketsNote CONSTANT)
    Q_PROPERTY(QString apps MEMBER apps CONSTANT)
    Q_PROPERTY(QString appsTitle MEMBER appsTitle CONSTANT)
    Q_PROPERTY(QString all MEMBER all CONSTANT)
    Q_PROPERTY(QString appliedNow MEMBER appliedNow CONSTANT)
    Q_PROPERTY(QString appliedNext MEMBER appliedNext CONSTANT)
    Q_PROPERTY(QString searchApps MEMBER searchApps CONSTANT)
    Q_PROPERTY(QString clear MEMBER clear CONSTANT)
    Q_PROPERTY(QString games MEMBER games CONSTANT)
    Q_PROPERTY(QString supportedOne MEMBER supportedOne CONSTANT)
    Q_PROPERTY(QString game MEMBER game CONSTANT)
    Q_PROPERTY(QString appsNote MEMBER appsNote CONSTANT)
    Q_PROPERTY(QString removeNamed MEMBER removeNamed CONSTANT)
public:
    explicit KestrivonTexts(QObject* parent = nullptr);

    QString route;
    QString dnsTitle;
    QString dnsFoot;
    QString exitCaption;
    QString notInPlan;
    QString seePlans;
    QString monthVolume;
    QString buy;
    // the route screen and its apps screen
    QString screenIntro;
    QString supported;
    QString thisConnection;
    QString thisConnectionNote;
    QString settings;
    QString killSwitch;
    QString killSwitchNote;
    QString smallPackets;
    QString smallPacketsNote;
    QString apps;
    QString appsTitle;
    QString all;
    QString appliedNow;
    QString appliedNext;
    QString searchApps;
    QString clear;
    QString games;
    QString supportedOne;
    QString game;
    QString appsNote;
    QString removeNamed;
};

} // namespace quelbor
