#pragma once
// The support screen's fixed texts, each a property (QML: TicketsTexts.<name>).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

class TicketsTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString askFirst MEMBER askFirst CONSTANT)
    Q_PROPERTY(QString askFirstNote MEMBER askFirstNote CONSTANT)
    Q_PROPERTY(QString needsPlan MEMBER needsPlan CONSTANT)
    Q_PROPERTY(QString needsPlanNote MEMBER needsPlanNote CONSTANT)
    Q_PROPERTY(QString openStayOpen MEMBER openStayOpen CONSTANT)
    Q_PROPERTY(QString seePlans MEMBER seePlans CONSTANT)
    Q_PROPERTY(QString emptyTitle MEMBER emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage CONSTANT)
public:
    explicit TicketsTexts(QObject* parent = nullptr);

    QString title;
    QString askFirst;
    QString askFirstNote;
    QString needsPlan;
    QString needsPlanNote;
    QString openStayOpen;
    QString seePlans;
    QString emptyTitle;
    QString emptyMessage;
};

} // namespace quelbor
