#pragma once
// The system clipboard, written only.

#include "app/core/provider.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace quelbor {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void write(const QString& text) = 0;
};

class SystemClipboard : public Clipboard {
public:
    void write(const QString& text) override;
};

class RecordingClipboard : public Clipboard {
public:
    void write(const QString& text) override { written.append(text); }
    QStringList written;
};

inline const Provider<Clipboard> clipboardProvider{
    "clipboardProvider",
    [](ProviderScope&) -> std::shared_ptr<Clipboard> { return std::make_shared<SystemClipboard>(); }};

} // namespace quelbor
