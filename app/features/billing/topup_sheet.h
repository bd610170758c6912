#pragma once
// The top-up sheet's state: the amount in tomans, the payment rail (card
// gateway or a crypto coin and network), the start of a top-up intent and
// the opening of its payment page in the browser.

#include "app/core/provider.h"
#include "app/features/billing/billing_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>
#include <optional>

namespace quelbor {
class UrlOpener;
class Clipboard;
} // namespace quelbor

namespace quelbor::billing {

// A typed amount: whole tomans in any digits, thousands separators, blanks
// and the word "تومان" allowed; a decimal point, a sign or any other
// character is refused (never stripped), as is an amount beyond 64 bits.
struct AmountEntry {
    std::optional<Money> amount; // rials, above 0
    QString problem;             // why there is none ("" for an empty field)

    static AmountEntry parse(const QString& text);
};

// The field's text for a preset amount: whole tomans, rounded up so that a
// shortfall is always covered.
QString presetTomansText(Money preset);

// What the sheets share while the application runs: the wallet's settings
// and the crypto networks per amount. Dropped at sign-out.
class TopupCaches : public QObject {
    Q_OBJECT
public:
    struct Entry {
        bool loading = true;
        std::exception_ptr error;
        std::optional<CryptoQuote> quote;
    };
    struct WalletEntry {
        bool loading = true;
        bool failed = false;
        std::optional<Wallet> wallet;
    };

    explicit TopupCaches(ProviderScope& scope, QObject* parent = nullptr);

    // What is held; reading never starts a request.
    const WalletEntry& wallet() const;
    const Entry* networks(qint64 amountIrr) const;
    // A sheet opened: reads the wallet when nothing is held or the held read
    // failed (the user's way to try again). A failing read is repeated only
    // by the scope's retry rule.
    void loadWallet();
    // Reads the networks of an amount once; a failed read stays failed.
    void loadNetworks(qint64 amountIrr);
    void clear();

signals:
    void changed();

private:
    QCoro::Task<> readWallet(int generation);
    QCoro::Task<> readNetworks(qint64 amountIrr);

    ProviderScope& _scope;
    WalletEntry _wallet;
    bool _walletAsked = false;
    std::map<qint64, Entry> _networks;
    int _generation = 0;
};

extern const Provider<TopupCaches> topupCachesProvider;

class TopupSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("from Billing")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY changed)
    Q_PROPERTY(QString rail READ rail WRITE setRail NOTIFY changed)
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // "loading", "failed" or "read"
    Q_PROPERTY(QString walletState READ walletState NOTIFY changed)
    Q_PROPERTY(QString limitsText READ limitsText NOTIFY changed)
    Q_PROPERTY(bool showRailPicker READ showRailPicker NOTIFY changed)
    Q_PROPERTY(QString startLabel READ startLabel NOTIFY changed)
    // The crypto part: "hint", "loading", "failed", "unavailable" or "available"
    Q_PROPERTY(QString networksState READ networksState NOTIFY changed)
    Q_PROPERTY(QString networksText READ networksText NOTIFY changed)
    Q_PROPERTY(QVariantList networks READ networks NOTIFY changed)
public:
    struct Options {
        std::optional<Money> preset;
        std::optional<qint64> invoiceId;
        QString title;
        QString note;
    };
    TopupSheetModel(ProviderScope& scope, Options options, QObject* parent = nullptr);
    ~TopupSheetModel() override;

    static QString gatewayOf(const QString& rail); // "zibal" or "nowpayments"

    QString title() const;
    QString note() const { return _options.note; }
    QString amountText() const { return _amountText; }
    void setAmountText(const QString& text);
    QString rail() const { return _rail; }
    void setRail(const QString& rail);
    QString currency() const { return _currency; }
    void setCurrency(const QString& currency);
    bool busy() const { return _busy; }
    QString error() const { return _error; }
    QString walletState() const;
    QString limitsText() const;
    bool showRailPicker() const;
    QString startLabel() const;
    QString networksState() const;
    QString networksText() const;
    QVariantList networks() const;

    const QString& idempotencyKey() const { return _key; }
    const std::optional<TopupIntent>& intent() const { return _intent; }
    bool finished() const { return _finished; }

    QCoro::Task<> start();
    Q_INVOKABLE void startDetached();
    // The user closed the sheet without a payment.
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    // The sheet is done: `started` with an intent (intent()), else closed.
    void done(bool started);

private:
    void finish(bool started);
    bool cryptoRail() const;
    // The crypto rail needs the networks of the typed amount.
    void loadNetworks();

    ProviderScope& _scope;
    Options _options;
    std::shared_ptr<TopupCaches> _caches;
    QString _amountText;
    QString _rail = QStringLiteral("card");
    QString _currency;
    bool _busy = false;
    QString _error;
    QString _key;
    QString _keySignature; // the payment the key was last sent for
    std::optional<TopupIntent> _intent;
    bool _finished = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Puts the address on the clipboard; the caller shows "آدرس کپی شد.".
void copyAddress(Clipboard& clipboard, const QString& address);

} // namespace quelbor::billing
