#pragma once
// A ToastBackend for tests: remembers what was posted; can refuse or fail.

#include "app/platform/toast_backend.h"

#include <QList>

#include <stdexcept>

namespace quelbor {

class RecordingToastBackend : public ToastBackend {
public:
    struct Posted {
        int id;
        QString title;
        QString body;
        bool operator==(const Posted&) const = default;
    };

    bool refuseInitialise = false;
    bool failPosting = false;
    int initialisations = 0;
    QString appName, appUserModelId, activatorGuid;
    QList<Posted> posted;
    QList<int> withdrawn;

    bool initialise(const QString& name, const QString& aumid, const QString& guid) override {
        ++initialisations;
        appName = name;
        appUserModelId = aumid;
        activatorGuid = guid;
        return !refuseInitialise;
    }
    void post(int id, const QString& title, const QString& body) override {
        if (failPosting)
            throw std::runtime_error("toast refused");
        posted.push_back({id, title, body});
    }
    void withdraw(int id) override { withdrawn.push_back(id); }
};

} // namespace quelbor
