#pragma once
// The compact services screens' fixed texts (the list, content filters, the
// premium notice and the exit-node sheet), each a property (QML: ServicesTexts.<name>);
// a name ending in "Of" or "Named" takes its value with .arg().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

class ServicesTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString filtersTitle MEMBER filtersTitle CONSTANT)
    Q_PROPERTY(QString filtersNeedPlan MEMBER filtersNeedPlan CONSTANT)
    Q_PROPERTY(QString filtersNeedPlanNote MEMBER filtersNeedPlanNote CONSTANT)
    Q_PROPERTY(QString categories MEMBER categories CONSTANT)
    Q_PROPERTY(QString categoriesNote MEMBER categoriesNote CONSTANT)
    Q_PROPERTY(QString safeSearch MEMBER safeSearch CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString premium MEMBER premium CONSTANT)
    Q_PROPERTY(QString seePlans MEMBER seePlans CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString nodeNote MEMBER nodeNote CONSTANT)
    Q_PROPERTY(QString exitOf MEMBER exitOf CONSTANT)
public:
    explicit ServicesTexts(QObject* parent = nullptr);

    QString filtersTitle;
    QString filtersNeedPlan;
    QString filtersNeedPlanNote;
    QString categories;
    QString categoriesNote;
    QString safeSearch;
    QString title;
    QString premium;
    QString seePlans;
    QString close;
    QString nodeNote;
    QString exitOf;
};

} // namespace quelbor
