#pragma once
// The account's DNS query log on the service: its settings (switched on, the
// plan's retention), the latest 100 rows, switching it and clearing it. The
// client keeps nothing of the log itself; the rows go at sign-out.
//
// QML: QueryLogs.value, QueryLogs.view (texts ready to show), QueryLogs.setEnabled(on, item)

#include "app/core/provider.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QVariant>

#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class ApiClient;

struct LogSettings {
    bool allowed = false;
    QString planName;
    std::int64_t retentionDays = 0;
    bool enabled = false;
    std::int64_t storedRows = 0;
    static LogSettings fromJson(const QJsonObject& json);
    bool operator==(const LogSettings&) const = default;
};

struct LogRow {
    QDateTime ts;
    QString domain;
    QString responseType;
    std::optional<std::int64_t> responseTimeMs;
    static LogRow fromJson(const QJsonObject& json);
    bool operator==(const LogRow&) const = default;
};

struct LogsView {
    LogSettings settings;
    QList<LogRow> rows;
    bool operator==(const LogsView&) const = default;
};

namespace log_texts {
// Glyph, palette slot and label of an answer kind.
struct Outcome {
    QString glyph;
    QString tone;
    QString label;
};
Outcome outcomeOf(const QString& responseType);
QString clock(const QDateTime& ts); // local "HH:MM" in Persian digits
} // namespace log_texts

// The query history screen's fixed texts (QML: the singleton QueryLogsTexts,
// each a property).
class QueryLogsTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString clearTitle MEMBER clearTitle CONSTANT)
    Q_PROPERTY(QString clearConfirm MEMBER clearConfirm CONSTANT)
    Q_PROPERTY(QString intro MEMBER intro CONSTANT)
    Q_PROPERTY(QString keep MEMBER keep CONSTANT)
    Q_PROPERTY(QString latest MEMBER latest CONSTANT)
    Q_PROPERTY(QString clear MEMBER clear CONSTANT)
    Q_PROPERTY(QString emptyTitle MEMBER emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage MEMBER emptyMessage CONSTANT)
    Q_PROPERTY(QString outcomeBlocked MEMBER outcomeBlocked CONSTANT)
    Q_PROPERTY(QString outcomeProxied MEMBER outcomeProxied CONSTANT)
    Q_PROPERTY(QString outcomeCached MEMBER outcomeCached CONSTANT)
    Q_PROPERTY(QString outcomeDirect MEMBER outcomeDirect CONSTANT)
    Q_PROPERTY(QString currentPlan MEMBER currentPlan CONSTANT)
    Q_PROPERTY(QString keptOff MEMBER keptOff CONSTANT)
    Q_PROPERTY(QString keptDays MEMBER keptDays CONSTANT)
    Q_PROPERTY(QString lockedPrefix MEMBER lockedPrefix CONSTANT)
    Q_PROPERTY(QString lockedSuffix MEMBER lockedSuffix CONSTANT)
    Q_PROPERTY(QString storedSuffix MEMBER storedSuffix CONSTANT)
    Q_PROPERTY(QString clearQuestionPrefix MEMBER clearQuestionPrefix CONSTANT)
    Q_PROPERTY(QString clearQuestionSuffix MEMBER clearQuestionSuffix CONSTANT)
    Q_PROPERTY(QString cleared MEMBER cleared CONSTANT)
public:
    explicit QueryLogsTexts(QObject* parent = nullptr);

    QString title;
    QString clearTitle;
    QString clearConfirm;
    QString intro;
    QString keep;
    QString latest;
    QString clear;
    QString emptyTitle;
    QString emptyMessage;
    // Said by the controller: the outcome of a row, the switch's subtitle, the
    // plan's lock, the count, the clearing question and snack.
    QString outcomeBlocked;
    QString outcomeProxied;
    QString outcomeCached;
    QString outcomeDirect;
    QString currentPlan;
    QString keptOff;
    QString keptDays;
    QString lockedPrefix;
    QString lockedSuffix;
    QString storedSuffix;
    QString clearQuestionPrefix;
    QString clearQuestionSuffix;
    QString cleared;
};
const QueryLogsTexts& queryLogsTexts();

class QueryLogsController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(QueryLogs)
    QML_SINGLETON
    Q_PROPERTY(quelbor::kit::AsyncValue value READ value NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
public:
    static QueryLogsController* create(QQmlEngine* engine, QJSEngine*);
    static inline const int pageSize = 100;

    explicit QueryLogsController(std::shared_ptr<ApiClient> api, QObject* parent = nullptr);

    const std::optional<LogsView>& logs() const { return _logs; }
    kit::AsyncValue value() const { return _value; }
    bool busy() const { return _busy; }

    QCoro::Task<LogsView> fetch();
    QCoro::Task<> refresh();
    QCoro::Task<> setEnabled(bool enabled);
    QCoro::Task<> clear();
    void forget();

    QVariantMap view() const;
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void ensureLoaded();
    Q_INVOKABLE void switchLog(bool on, QObject* context);
    // Clears, then the note "تاریخچه پاک شد." while `context` is still shown.
    Q_INVOKABLE void clearFromView(QObject* context);
    Q_INVOKABLE QString clearQuestion() const;

signals:
    void changed();

private:
    std::shared_ptr<ApiClient> _api;
    std::optional<LogsView> _logs;
    kit::AsyncValue _value;
    bool _busy = false;
    bool _fetched = false;
    std::uint64_t _issued = 0;
    std::uint64_t _applied = 0;
    std::uint64_t _account = 0;
};

extern const Provider<QueryLogsController> queryLogsProvider;

} // namespace quelbor
