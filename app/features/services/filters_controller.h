#pragma once
// The account's content filters and safe search. Changes go through a write
// chain of their own; a category change builds the list of enabled categories
// when its write starts, from the answer of the write before it, so a change
// queued behind another never drops the earlier one.
//
// QML: Filters.value, Filters.rowModel (rows keyed by category), Filters.safeSearch,
//      Filters.switchCategory(key, on, item)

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

class FiltersController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Filters)
    QML_SINGLETON
    Q_PROPERTY(quelbor::kit::AsyncValue value READ value NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The rows keep their delegates across updates, so a refused switch's row is still there for its message.
    Q_PROPERTY(QAbstractItemModel* rowModel READ rowModel CONSTANT)
    Q_PROPERTY(QVariantMap safeSearch READ safeSearchRow NOTIFY changed)
    Q_PROPERTY(bool allowed READ allowed NOTIFY changed)
public:
    static FiltersController* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString safeSearchKey = QStringLiteral("_safe_search");

    explicit FiltersController(std::shared_ptr<ServicesRepository> repository, QObject* parent = nullptr);

    const std::optional<FiltersState>& state() const { return _state; }
    kit::AsyncValue value() const { return _value; }

    QCoro::Task<> refresh();
    QCoro::Task<> setCategory(ContentFilter filter, bool on);
    QCoro::Task<> setSafeSearch(bool value);
    bool isBusy(const QString& key) const { return _busy.contains(key); }
    std::optional<QString> lockFor(const ContentFilter& filter) const;
    std::optional<QString> safeSearchLock() const;
    void forget();

    QVariantList rows() const;
    QAbstractItemModel* rowModel() { return &_rowModel; }
    QVariantMap safeSearchRow() const;
    bool allowed() const { return _state && _state->allowed; }
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void ensureLoaded();
    Q_INVOKABLE void switchCategory(const QString& category, bool on, QObject* context);
    Q_INVOKABLE void switchSafeSearch(bool on, QObject* context);

signals:
    void changed();

private:
    struct Category {
        QString key;
        bool on = false;
    };
    QCoro::Task<> _write(QString key, std::optional<Category> category, std::optional<bool> safeSearch);
    void _apply(std::uint64_t seq, const FiltersState& state);
    void _publish();
    QString _planWord() const;

    std::shared_ptr<ServicesRepository> _repository;
    std::optional<FiltersState> _state;
    kit::AsyncValue _value;
    QSet<QString> _busy;
    kit::KeyedListModel _rowModel{QStringLiteral("category")};
    WriteChain _chain;
    std::uint64_t _issued = 0;
    std::uint64_t _applied = 0;
    std::uint64_t _account = 0;
    bool _fetched = false;
};

extern const Provider<FiltersController> filtersControllerProvider;

} // namespace quelbor
