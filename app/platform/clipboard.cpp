#include "app/platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quelbor {

void SystemClipboard::write(const QString& text) {
    if (auto* board = QGuiApplication::clipboard())
        board->setText(text);
}

} // namespace quelbor
