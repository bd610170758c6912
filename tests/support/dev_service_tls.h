#pragma once
// The development service over HTTPS for a test suite: a throwaway CA made
// once per suite by scripts/devca (the test's QUELBOR_DEVCA_SCRIPT), and a
// service for each test serving that CA's certificate.

#include "tools/devservice/dev_service.h"

#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace quelbor::test {

class DevServiceTls {
public:
    // In SetUpTestSuite: ASSERT_NO_FATAL_FAILURE(ca.make()).
    void make() {
        _dir = std::make_unique<QTemporaryDir>();
        QProcess ca;
        ca.start("bash", {QUELBOR_DEVCA_SCRIPT, _dir->path()});
        ASSERT_TRUE(ca.waitForFinished(30000));
        ASSERT_EQ(ca.exitCode(), 0) << ca.readAllStandardError().toStdString();
    }
    void drop() { _dir.reset(); }

    dev::DevService::Options options() const {
        dev::DevService::Options o;
        o.certificateFile = _dir->filePath("server.pem");
        o.keyFile = _dir->filePath("server-key.pem");
        return o;
    }
    QList<QSslCertificate> trust() const { return QSslCertificate::fromPath(_dir->filePath("ca.pem")); }

private:
    std::unique_ptr<QTemporaryDir> _dir;
};

} // namespace quelbor::test
