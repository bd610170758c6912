#include "app/features/assistant/assistant_page.h"

#include "app/core/qml_scope.h"
#include "app/features/assistant/assistant_controller.h"

#include <QJSEngine>

namespace quelbor {

AssistantPage::AssistantPage(QObject* parent)
    : QObject(parent) {}

AssistantPage::~AssistantPage() = default;

void AssistantPage::attach(ProviderScope& scope) {
    if (_chat)
        return;
    _subscription = scope.watch(assistantProvider);
    _chat = &scope.read(assistantProvider);
    QJSEngine::setObjectOwnership(_chat, QJSEngine::CppOwnership);
    emit attached();
}

void AssistantPage::componentComplete() {
    if (auto* scope = scopeOf(this))
        attach(*scope);
}

QObject* AssistantPage::chatObject() const {
    return _chat;
}

bool AssistantPage::canSend(const QString& text) const {
    return _chat && !_chat->busy() && !text.trimmed().isEmpty();
}

bool AssistantPage::send(const QString& text) {
    if (!canSend(text))
        return false;
    _chat->askDetached(clip(text));
    return true;
}

const AssistantTexts& AssistantPage::texts() {
    // clang-format off
    static const AssistantTexts all{
        .title = QStringLiteral("دستیار کلبور"),
        .intro = QStringLiteral("سؤالتان را بپرسید؛ دستیار از راهنمای کلبور و وضعیت سرویس‌ها جواب می‌دهد. "
                                     "اگر حل نشد، از همین‌جا تیکت بزنید."),
        .share = QStringLiteral("دستیار حساب من را ببیند (پلن، دستگاه‌ها، نشانی‌ها)"),
        .tickets = QStringLiteral("حل نشد؟ تیکت بزنید"),
        .hint = QStringLiteral("سؤال شما…"),
        .send = QStringLiteral("فرستادن"),
    };
    // clang-format on
    return all;
}

} // namespace quelbor
