#pragma once
// What the introduction, the upgrade welcome and the brand frame around the
// entry screens show and compute: slides, texts and the scenes' curves.

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

// IntroModel's fixed texts; QML reads each as a property of `texts`.
struct IntroTexts {
    Q_GADGET
    QML_VALUE_TYPE(introTexts)
    Q_PROPERTY(QString skip MEMBER skip CONSTANT)
    Q_PROPERTY(QString next MEMBER next CONSTANT)
    Q_PROPERTY(QString start MEMBER start CONSTANT)
    Q_PROPERTY(QString basicTier MEMBER basicTier CONSTANT)
    Q_PROPERTY(QString basicValue MEMBER basicValue CONSTANT)
    Q_PROPERTY(QString paidTier MEMBER paidTier CONSTANT)
    Q_PROPERTY(QString paidValue MEMBER paidValue CONSTANT)
    Q_PROPERTY(QVariant rows MEMBER rows CONSTANT)
    Q_PROPERTY(QString welcomeTitle MEMBER welcomeTitle CONSTANT)
    Q_PROPERTY(QString welcomeSubtitle MEMBER welcomeSubtitle CONSTANT)
    Q_PROPERTY(QString welcomeNote MEMBER welcomeNote CONSTANT)
    Q_PROPERTY(QString welcomeContinue MEMBER welcomeContinue CONSTANT)
    Q_PROPERTY(QString brandTitle MEMBER brandTitle CONSTANT)
    Q_PROPERTY(QString brandTagline MEMBER brandTagline CONSTANT)
public:
    QString skip;
    QString next;
    QString start;
    QString basicTier;
    QString basicValue;
    QString paidTier;
    QString paidValue;
    QVariant rows;
    QString welcomeTitle;
    QString welcomeSubtitle;
    QString welcomeNote;
    QString welcomeContinue;
    QString brandTitle;
    QString brandTagline;
};

class IntroModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList slides READ slides CONSTANT)
    Q_PROPERTY(quelbor::IntroTexts texts READ texts CONSTANT)
    Q_PROPERTY(QVariantList welcomePoints READ welcomePoints CONSTANT)
    Q_PROPERTY(QVariantList brandPoints READ brandPoints CONSTANT)
public:
    static constexpr double stillT = 0.18;
    static constexpr int slideCount = 4;

    using QObject::QObject;

    static QVariantList slides();
    static const IntroTexts& texts();
    static QVariantList welcomePoints();
    // The brand panel's three features: icon, colour slot, title, description.
    static QVariantList brandPoints();

    // The standard ease-out curve (cubic Bézier 0, 0, 0.58, 1).
    Q_INVOKABLE static double easeOut(double t);
    // The scenes' loop position: t while shown and moving, else the still value.
    Q_INVOKABLE static double sceneTime(double t, bool active, bool still);
    // Ring k (0..2) of the reach scene: radius, stroke and opacity.
    Q_INVOKABLE static QVariantMap ring(int k, double t, double halfSide);
    Q_INVOKABLE static double glow(double t);
    Q_INVOKABLE static bool controlRowOn(int row, double t);
    // How much dot i is the current one (0..1) at a fractional page.
    Q_INVOKABLE static double dotWeight(double page, int index);
    Q_INVOKABLE static QString pagerLabel(int current);
    Q_INVOKABLE static int currentPage(double page);

    // The brand frame: the panel beside the entry screen from 980 px of window width.
    Q_INVOKABLE static bool showsBrand(double windowWidth) { return windowWidth >= 980; }
    Q_INVOKABLE static int orbSize(double panelHeight) { return panelHeight > 700 ? 220 : 170; }
};

} // namespace quelbor
