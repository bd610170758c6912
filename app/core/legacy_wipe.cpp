#include "app/core/legacy_wipe.h"

#include <QDebug>

namespace quelbor {
namespace {

// A copy of the marker in the secure store: when the preferences file cannot
// keep its marker, the next start must not erase the tokens again (that would
// sign the user out on every start).
const QString secureMarker = QStringLiteral("v2_storage_initialised");

} // namespace

bool LegacyWipe::isPending() const {
    return _prefs->getBool(wipekey::initialised) != true;
}

QCoro::Task<bool> LegacyWipe::run() {
    if (!isPending())
        co_return false;
    auto prefs = _prefs;
    auto secure = _secure;

    std::optional<QString> earlier;
    try {
        earlier = co_await secure->read(secureMarker);
    } catch (const std::exception& e) {
        qDebug().noquote() << "LegacyWipe: secure store could not be read:" << e.what();
    }
    if (earlier == QLatin1String("1")) {
        // A wipe ran before but its marker was lost: keep what that wipe left.
        qDebug().noquote() << "LegacyWipe: marker missing but a wipe already ran; nothing erased";
        try {
            prefs->setBool(wipekey::initialised, true);
        } catch (const std::exception& e) {
            qDebug().noquote() << "LegacyWipe: marker did not persist; the next launch will wipe again -"
                               << e.what();
        }
        co_return false;
    }

    const bool hadOldData = prefs->containsKey(wipekey::oldDeviceId);
    try {
        prefs->clear();
    } catch (const std::exception& e) {
        qDebug().noquote() << "LegacyWipe: preferences could not be cleared:" << e.what();
    }
    try {
        co_await secure->deleteAll();
    } catch (const std::exception& e) {
        qDebug().noquote() << "LegacyWipe: secure store could not be cleared: " + QString::fromUtf8(e.what());
    }
    bool secureMarked = false;
    try {
        co_await secure->write(secureMarker, QStringLiteral("1"));
        secureMarked = true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "LegacyWipe: secure marker not stored:" << e.what();
    }
    try {
        prefs->setBool(wipekey::initialised, true);
        prefs->setBool(hadOldData ? wipekey::upgradeNoticePending : wipekey::introPending, true);
    } catch (const std::exception& e) {
        qDebug().noquote() << "LegacyWipe: could not store its flags:" << e.what();
    }
    if (prefs->getBool(wipekey::initialised) != true) {
        if (secureMarked)
            qDebug().noquote()
                << "LegacyWipe: marker did not persist; the next launch keeps what this wipe left";
        else
            qDebug().noquote() << "LegacyWipe: marker did not persist; the next launch will wipe again";
    }
    co_return hadOldData;
}

} // namespace quelbor
