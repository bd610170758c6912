#include "app/features/dns/resolver_enrollment.h"

#include "app/net/api_exception.h"
#include "app/net/secure_store.h"

namespace quelbor {

EnrollmentBlock ResolverEnrollment::blockFor(const ApiException& e) {
    if (e.statusCode() == 503)
        return EnrollmentBlock::issuingUnavailable;
    if (e.statusCode() == 409)
        return e.reason() == QStringLiteral("device_already_enrolled")
                   ? EnrollmentBlock::deviceAlreadyEnrolled
                   : EnrollmentBlock::atDeviceCap;
    return EnrollmentBlock::unreachable;
}

QCoro::Task<Enrollment> ResolverEnrollment::obtain(DeviceRegistration identity) {
    const quint64 epoch = _epoch;
    std::optional<Device> device;
    std::optional<EnrollmentFailure> failure;
    bool unreachable = false;
    try {
        device = co_await _devices->registerDevice(_appVersion, identity);
    } catch (const ApiException& e) {
        unreachable = e.isNetwork() || e.answerCut() || e.statusCode().value_or(0) >= 500;
        failure.emplace(blockFor(e), e.message(), e.againAt());
    }
    if (failure) {
        if (unreachable) {
            if (auto cached = co_await readCached())
                co_return *cached;
        }
        throw *failure;
    }
    if (!device->isUsable())
        throw EnrollmentFailure(
            EnrollmentBlock::issuingUnavailable,
            QStringLiteral(
                "سرور در حال حاضر نمی‌تواند نشانی اختصاصی صادر کند. کمی بعد دوباره تلاش کنید."));
    Enrollment fresh{device->id, *device->dohUrl, device->signedOut};
    co_return co_await _storeEnrollment(fresh, epoch);
}

QCoro::Task<Enrollment> ResolverEnrollment::rotate() {
    const quint64 epoch = _epoch;
    const auto stored = co_await readCached();
    if (!stored)
        throw EnrollmentFailure(EnrollmentBlock::unreachable,
                                QStringLiteral("این دستگاه هنوز ثبت نشده است."));
    std::optional<Device> device;
    std::optional<EnrollmentFailure> failure;
    try {
        device = co_await _devices->rotate(stored->deviceId);
    } catch (const ApiException& e) {
        failure.emplace(blockFor(e), e.message());
    }
    if (failure)
        throw *failure;
    if (!device->isUsable())
        throw EnrollmentFailure(EnrollmentBlock::issuingUnavailable,
                                QStringLiteral("صدور نشانی تازه ممکن نشد."));
    Enrollment fresh{device->id, *device->dohUrl, {}};
    co_return co_await _storeEnrollment(fresh, epoch);
}

QCoro::Task<std::optional<Enrollment>> ResolverEnrollment::readCached() {
    // A copy: QCoro's co_return of an lvalue moves from it.
    if (_cached)
        co_return std::optional<Enrollment>(*_cached);
    const auto url = co_await _store->read(urlKey);
    const auto id = co_await _store->read(idKey);
    if (!url || url->isEmpty() || !id)
        co_return std::nullopt;
    bool ok = false;
    const qint64 deviceId = id->toLongLong(&ok, 10);
    if (!ok)
        co_return std::nullopt;
    _cached = Enrollment{deviceId, *url, {}};
    co_return std::optional<Enrollment>(*_cached);
}

QCoro::Task<Enrollment> ResolverEnrollment::_storeEnrollment(Enrollment enrollment, quint64 epoch) {
    // Signed out while the service answered: the account's resolver is not kept.
    if (epoch != _epoch)
        throw EnrollmentFailure(EnrollmentBlock::unreachable, QStringLiteral("از حساب خارج شدید."));
    const QString id = QString::number(enrollment.deviceId);
    co_await _store->write(urlKey, enrollment.dohUrl);
    if (epoch == _epoch)
        co_await _store->write(idKey, id);
    if (epoch != _epoch) {
        // A sign-out came between the writes: what it removed stays removed.
        co_await _store->del(urlKey);
        co_await _store->del(idKey);
        throw EnrollmentFailure(EnrollmentBlock::unreachable, QStringLiteral("از حساب خارج شدید."));
    }
    _cached = Enrollment{enrollment.deviceId, enrollment.dohUrl, {}};
    co_return enrollment;
}

QCoro::Task<> ResolverEnrollment::forget() {
    ++_epoch;
    _cached.reset();
    co_await _store->del(urlKey);
    co_await _store->del(idKey);
}

} // namespace quelbor
