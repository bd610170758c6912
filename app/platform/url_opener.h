#pragma once
// Opening an address with the system's default handler (the browser, or the
// channel's own application). Tests record instead of opening.

#include <QUrl>

#include <vector>

namespace quelbor {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the system could not open it.
    virtual bool open(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

class RecordingUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return succeeds;
    }
    std::vector<QUrl> opened;
    bool succeeds = true;
};

} // namespace quelbor
