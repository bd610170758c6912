#pragma once
// The account's DNS profile of routed services, for every view that shows it:
// the compact services screen, the desktop services page and the home cards.
// Every change goes through one serialised write chain and replaces the whole
// profile with the service's answer (no optimistic update). Answers carry a
// sequence number taken when their request started: a refresh that began
// before a write never overwrites that write's newer result.
//
// C++:  co_await controller.setEnabled(service, false);   // throws the write's error
// QML:  Services.value (asyncValue of the profile view), Services.tile(id),
//       Services.toggle(id, item), Services.chooseNode(id, nodeId, item)

#include "app/core/provider.h"
#include "app/core/write_chain.h"
#include "app/features/services/service_profile.h"
#include "app/ui_kit/async_value.h"
#include "app/ui_kit/keyed_list_model.h"

#include <QObject>
#include <QSet>
#include <QVariant>

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

namespace services_texts {
QString lockText(const ServiceLock& lock); // the accessible explanation of a lock
QString nodeLockNote();
QString defaultRoute();
} // namespace services_texts

class ServicesController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Services)
    QML_SINGLETON
    Q_PROPERTY(quelbor::kit::AsyncValue value READ value NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QVariantMap banner READ banner NOTIFY changed)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    // The categories keyed by name, each {key, name, rows}: only a change of its services
    // touches an entry, so tiles (and a sheet open on one) live across updates.
    Q_PROPERTY(QAbstractItemModel* categoryModel READ categoryModel CONSTANT)
    Q_PROPERTY(bool nodeLocked READ nodeLocked NOTIFY changed)
    Q_PROPERTY(QString nodeLockNote READ nodeLockNote CONSTANT)
public:
    static ServicesController* create(QQmlEngine* engine, QJSEngine*);
    explicit ServicesController(std::shared_ptr<ServicesRepository> repository, QObject* parent = nullptr);

    // The last profile read (also while a later refresh failed), or none.
    const std::optional<ProfileState>& profile() const { return _profile; }
    kit::AsyncValue value() const { return _value; }
    int revision() const { return _revision; }

    // Reads the profile again; the state becomes it or the failure. Never throws.
    QCoro::Task<> refresh();
    QCoro::Task<> setEnabled(ServiceState service, bool enabled);
    QCoro::Task<> setNode(ServiceState service, std::optional<std::int64_t> nodeId);
    bool isBusy(std::int64_t serviceId) const { return _busy.contains(serviceId); }
    std::optional<ServiceLock> lockFor(const ServiceState& service) const;
    std::optional<ServiceLock> nodeLock() const;
    // Drops the account's profile (sign-out); answers still on their way are dropped too.
    void forget();

    // For views. The tile of one service: name, mark, status line, indicator,
    // route chip and what a tap does.
    Q_INVOKABLE QVariantMap tile(qint64 serviceId) const;
    QVariantMap banner() const;
    bool nodeLocked() const { return nodeLock().has_value(); }
    QString nodeLockNote() const { return services_texts::nodeLockNote(); }
    // One entry per category: name, count text and colour, and its service ids in rows of two.
    QVariantList categories() const;
    QAbstractItemModel* categoryModel() { return &_categoryModel; }
    // A category's count text and colour, by its name (empty when there is none).
    Q_INVOKABLE QVariantMap categoryCount(const QString& name) const;
    // The picker's rows: the default option, the country headings and the nodes.
    Q_INVOKABLE QVariantList nodeOptions(qint64 serviceId) const;
    Q_INVOKABLE QVariantMap premiumNotice(qint64 serviceId) const;
    Q_INVOKABLE void refreshNow();
    // Tile and chip actions; an ApiException shows on `context` while it is shown.
    Q_INVOKABLE void toggle(qint64 serviceId, QObject* context);
    // `nodeId` undefined or null: back to the server's choice.
    Q_INVOKABLE void chooseNode(qint64 serviceId, const QVariant& nodeId, QObject* context);
    Q_INVOKABLE void ensureLoaded();

signals:
    void changed();

private:
    QCoro::Task<> _write(std::int64_t serviceId, ServiceChange change);
    void _apply(std::uint64_t seq, const ProfileState& profile);
    void _publish();

    std::shared_ptr<ServicesRepository> _repository;
    std::optional<ProfileState> _profile;
    kit::AsyncValue _value;
    QSet<std::int64_t> _busy;
    kit::KeyedListModel _categoryModel{QStringLiteral("key")};
    WriteChain _chain;
    std::uint64_t _issued = 0;  // sequence numbers handed to requests
    std::uint64_t _applied = 0; // the newest one whose answer is in the state
    std::uint64_t _account = 0; // bumped at sign-out
    bool _fetched = false;
    int _revision = 0;
};

extern const Provider<ServicesController> servicesControllerProvider;

} // namespace quelbor
