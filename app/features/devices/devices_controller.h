#pragma once
// The account's devices for the devices screen: the roster, rename, a new
// address (rotate) and revoke, each followed by a fresh roster. A device's
// DoH address is a secret: the view gets only its masked form; the whole
// address leaves C++ only when the user presses show or copy, and is never logged.

#include "app/core/provider.h"
#include "app/features/dns/device_repository.h"
#include "app/ui_kit/async_value.h"
#include "app/ui_kit/keyed_list_model.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

namespace device_texts {
// "همین حالا", "۵۹ دقیقه پیش", "۱ ساعت پیش", "۲۹ روز پیش", "۱ ماه پیش".
QString ago(const QDateTime& lastSeen, const QDateTime& now);
// host + "/" + prefix + "…", or host + "/…" without a prefix.
QString masked(const QString& dohUrl, const std::optional<QString>& tokenPrefix);
} // namespace device_texts

// The devices and registered networks screens' fixed texts (QML: the
// singleton DevicesTexts, each a property).
class DevicesTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString emptyTitle MEMBER emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage CONSTANT)
    Q_PROPERTY(QString options MEMBER options CONSTANT)
    Q_PROPERTY(QString hide MEMBER hide CONSTANT)
    Q_PROPERTY(QString show MEMBER show CONSTANT)
    Q_PROPERTY(QString copy MEMBER copy CONSTANT)
    Q_PROPERTY(QString rename MEMBER rename CONSTANT)
    Q_PROPERTY(QString newAddress MEMBER newAddress CONSTANT)
    Q_PROPERTY(QString revoke MEMBER revoke CONSTANT)
    Q_PROPERTY(QString newAddressMessage MEMBER newAddressMessage CONSTANT)
    Q_PROPERTY(QString newAddressConfirm MEMBER newAddressConfirm CONSTANT)
    Q_PROPERTY(QString revokeMessage MEMBER revokeMessage CONSTANT)
    Q_PROPERTY(QString revokeConfirm MEMBER revokeConfirm CONSTANT)
    Q_PROPERTY(QString nameTitle MEMBER nameTitle CONSTANT)
    Q_PROPERTY(QString save MEMBER save CONSTANT)
    Q_PROPERTY(QString namePlaceholder MEMBER namePlaceholder CONSTANT)
    Q_PROPERTY(QString networksTitle MEMBER networksTitle CONSTANT)
    Q_PROPERTY(QString networksIntro MEMBER networksIntro CONSTANT)
    Q_PROPERTY(QString registerNetwork MEMBER registerNetwork CONSTANT)
    Q_PROPERTY(QString registered MEMBER registered CONSTANT)
    Q_PROPERTY(QString networksEmptyTitle MEMBER networksEmptyTitle CONSTANT)
    Q_PROPERTY(QString networksEmptyMessage MEMBER networksEmptyMessage CONSTANT)
    Q_PROPERTY(QString justNow MEMBER justNow CONSTANT)
    Q_PROPERTY(QString remove MEMBER remove CONSTANT)
    Q_PROPERTY(QString removeNetwork MEMBER removeNetwork CONSTANT)
    Q_PROPERTY(QString allowanceOf MEMBER allowanceOf CONSTANT)
    Q_PROPERTY(QString allowanceDevices MEMBER allowanceDevices CONSTANT)
    Q_PROPERTY(QString allowanceFull MEMBER allowanceFull CONSTANT)
    Q_PROPERTY(QString allowanceFree MEMBER allowanceFree CONSTANT)
    Q_PROPERTY(QString issuingUnavailable MEMBER issuingUnavailable CONSTANT)
    Q_PROPERTY(QString noAddress MEMBER noAddress CONSTANT)
    Q_PROPERTY(QString unnamed MEMBER unnamed CONSTANT)
    Q_PROPERTY(QString addressCopied MEMBER addressCopied CONSTANT)
public:
    explicit DevicesTexts(QObject* parent = nullptr);

    QString title;
    QString emptyTitle;
    QString emptyMessage;
    QString options;
    QString hide;
    QString show;
    QString copy;
    QString rename;
    QString newAddress;
    QString revoke;
    QString newAddressMessage;
    QString newAddressConfirm;
    QString revokeMessage;
    QString revokeConfirm;
    QString nameTitle;
    QString save;
    QString namePlaceholder;
    QString networksTitle;
    QString networksIntro;
    QString registerNetwork;
    QString registered;
    QString networksEmptyTitle;
    QString networksEmptyMessage;
    QString justNow;
    QString remove;
    QString removeNetwork;
    // Said by the controller: the allowance card, a device's chip and
    // unnamed title, the copy snack.
    QString allowanceOf;
    QString allowanceDevices;
    QString allowanceFull;
    QString allowanceFree;
    QString issuingUnavailable;
    QString noAddress;
    QString unnamed;
    QString addressCopied;
};
const DevicesTexts& devicesTexts();

class DevicesController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Devices)
    QML_SINGLETON
    Q_PROPERTY(quelbor::kit::AsyncValue value READ value NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    // The view's devices keyed by id: a card (its open dialog, its shown address) lives across refreshes.
    Q_PROPERTY(QAbstractItemModel* deviceModel READ deviceModel CONSTANT)
public:
    static DevicesController* create(QQmlEngine* engine, QJSEngine*);
    explicit DevicesController(std::shared_ptr<DeviceRepository> repository, QObject* parent = nullptr);

    const std::optional<DeviceRoster>& roster() const { return _roster; }
    kit::AsyncValue value() const { return _value; }

    QCoro::Task<> refresh();
    // Each throws the service's error, and then the roster is not refreshed.
    QCoro::Task<> rename(std::int64_t id, QString label);
    QCoro::Task<> rotate(std::int64_t id);
    QCoro::Task<> revoke(std::int64_t id);
    void forget();

    QVariantMap view() const;
    QAbstractItemModel* deviceModel() { return &_deviceModel; }
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void ensureLoaded();
    // A trimmed, non-empty name of at most 60 characters renames; anything else does nothing.
    Q_INVOKABLE void renameFromView(qint64 id, const QString& text, QObject* context);
    Q_INVOKABLE void rotateFromView(qint64 id, QObject* context);
    Q_INVOKABLE void revokeFromView(qint64 id, QObject* context);
    // The whole address, for the row the user asked to show.
    Q_INVOKABLE QString revealAddress(qint64 id) const;
    Q_INVOKABLE void copyAddress(qint64 id, QObject* context) const;

signals:
    void changed();

private:
    std::optional<Device> _device(std::int64_t id) const;

    std::shared_ptr<DeviceRepository> _repository;
    std::optional<DeviceRoster> _roster;
    kit::AsyncValue _value;
    kit::KeyedListModel _deviceModel{QStringLiteral("id")};
    bool _fetched = false;
    std::uint64_t _issued = 0;
    std::uint64_t _applied = 0;
    std::uint64_t _account = 0;
};

extern const Provider<DevicesController> devicesControllerProvider;

} // namespace quelbor
