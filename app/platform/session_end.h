#pragma once
// The end of a Windows session as this application answers it, apart from the
// window that receives the messages (so its decisions are tested here).
//
// WM_QUERYENDSESSION only asks: it is answered at once, never with cleanup,
// and the shutdown may still be cancelled by another program. While connected
// the answer registers a block reason, so Windows names what the application
// still has to do. WM_ENDSESSION says whether the session really ends: only
// then the connection ends and Windows' DNS is put back, and the block reason
// goes after that. A cancelled end takes the reason back and changes nothing.

#include <QString>

namespace quelbor {

class SessionEndPolicy {
public:
    // The text Windows shows beside the application while it blocks the end.
    static inline const QString blockReason = QStringLiteral("در حال بازگرداندن تنظیمات DNS ویندوز");

    struct Steps {
        bool createBlockReason = false;
        bool cleanUp = false; // disconnect and restore, to the end, before answering
        bool destroyBlockReason = false;
        bool operator==(const Steps&) const = default;
    };

    // WM_QUERYENDSESSION; the answer is always "yes, end".
    Steps queryEnd(bool connected);
    // WM_ENDSESSION; `ending` is its wParam.
    Steps end(bool ending);

    bool blocking() const { return _blocking; }

private:
    bool _blocking = false;
    bool _cleanedUp = false;
};

} // namespace quelbor
