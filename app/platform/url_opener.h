#pragma once
// Opening an address with the system's default handler (the browser for web
// pages). The product asks the desktop; tests record what would have opened.

#include "app/core/provider.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace quelbor {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the system took the address.
    virtual bool open(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

class RecordingUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return succeeds;
    }
    QList<QUrl> opened;
    bool succeeds = true;
};

// Links from the service open only when they are https with a host.
bool isSafeServiceLink(const QUrl& url);

inline const Provider<UrlOpener> urlOpenerProvider{
    "urlOpenerProvider",
    [](ProviderScope&) -> std::shared_ptr<UrlOpener> { return std::make_shared<DesktopUrlOpener>(); }};

} // namespace quelbor
