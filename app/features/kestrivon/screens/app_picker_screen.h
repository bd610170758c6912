#pragma once
// The compact layout's application picker: the applications this computer
// has, grouped into supported ones, games and others, with search and
// filters; a tap changes the chosen list through KestrivonAppChoice, which
// stores it and hands it to a running helper. Nothing reconnects.
// KestrivonAppsModel is made by the screen (QML) and lives as long as it.

#include "app/features/kestrivon/kestrivon.h"
#include "app/ui_kit/async_value.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

class KestrivonAppChoice;

namespace app_picker {
enum class Filter { all, games, chosen };
Filter filterFrom(const QString& name); // "all", "games", "chosen"; anything else is all
enum class Group { supported, games, other };

// Lower-cased executable name to its route profile's name.
using ProfileMap = QHash<QString, QString>;
ProfileMap profileMap(const QList<KestrivonProfile>& profiles);
std::optional<QString> profileOf(const PickableApp& app, const ProfileMap& profiles);
Group groupOf(const PickableApp& app, const ProfileMap& profiles);

struct Sections {
    QList<PickableApp> supported, games, other;
    bool empty() const { return supported.isEmpty() && games.isEmpty() && other.isEmpty(); }
};
// The passing applications, each group sorted by the lower-cased label.
Sections arrange(const QList<PickableApp>& discovered, const ProfileMap& profiles, const QString& query,
                 Filter filter, const QStringList& selection);
// The chosen strip: each chosen key's application, or a stand-in for a key
// that discovery no longer finds.
QList<PickableApp> strip(const QList<PickableApp>& discovered, const QStringList& selection);

QString emptyText(const QString& query, Filter filter);
QString chosenChip(int count);
QString modeTitle(int count);
QString modeSubtitle(int count);
// The first user-perceived character of the trimmed label, upper-cased; "?" when empty.
QString initialOf(const QString& label);
// One of the eight colours of the initials, stable for a key.
QString initialColor(const QString& key);
} // namespace app_picker

class KestrivonAppsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelbor::kit::AsyncValue discovery READ discovery NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QVariantList strip READ strip NOTIFY changed)
    Q_PROPERTY(QString modeTitle READ modeTitle NOTIFY changed)
    Q_PROPERTY(QString modeSubtitle READ modeSubtitle NOTIFY changed)
    Q_PROPERTY(bool canReset READ canReset NOTIFY changed)
    // "": nothing changed here yet; "now": the running helper took it; "next".
    Q_PROPERTY(QString applied READ applied NOTIFY changed)
    Q_PROPERTY(QString chosenChip READ chosenChip NOTIFY changed)
    Q_PROPERTY(QString filter READ filterName WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
public:
    struct Deps {
        std::shared_ptr<KestrivonAppChoice> choice;
        std::function<QCoro::Task<QList<PickableApp>>()> discover;
        std::function<QCoro::Task<QList<KestrivonProfile>>()> profiles;
        std::function<QCoro::Task<QHash<QString, QByteArray>>(QList<PickableApp>)> icons;
    };

    explicit KestrivonAppsModel(QObject* parent = nullptr);
    ~KestrivonAppsModel() override;
    void attach(Deps deps);

    kit::AsyncValue discovery() const;
    QVariantList sections() const;
    QString emptyText() const;
    QVariantList strip() const;
    QString modeTitle() const;
    QString modeSubtitle() const;
    bool canReset() const;
    QString applied() const;
    QString chosenChip() const;
    QString filterName() const;
    void setFilter(const QString& name);
    QString query() const { return _query; }
    void setQuery(const QString& typed); // kept trimmed
    const QHash<QString, QByteArray>& icons() const { return _icons; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggle(const QString& key);
    Q_INVOKABLE void remove(const QString& key);
    Q_INVOKABLE void reset();

    QCoro::Task<> change(std::function<QCoro::Task<bool>(KestrivonAppChoice&)> step);

signals:
    void changed();

private:
    void _discover();
    void _loadIcons();
    QVariantMap _appView(const PickableApp& app) const;
    QStringList _selection() const;

    Deps _deps;
    std::optional<QList<PickableApp>> _apps;
    std::exception_ptr _error;
    bool _loading = false;
    int _discoveries = 0;
    app_picker::ProfileMap _profiles;
    QHash<QString, QByteArray> _icons;
    int _iconRequests = 0;
    QString _query;
    app_picker::Filter _filter = app_picker::Filter::all;
    std::optional<bool> _applied;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quelbor
