#pragma once
// Texts from the service are bounded where they enter: a text is cut to the
// room its view has and ends in an ellipsis, so that no view ever lays out a
// text of any length the service may send. The service client cuts every text
// of an answer to `answerRoom`; models cut further to their view's room.

#include <QJsonValue>
#include <QString>

namespace quelbor {

namespace textRoom {
inline constexpr qsizetype line = 120;       // a title, a name, an organisation: one or two lines
inline constexpr qsizetype notice = 300;     // the service's message in a snack or an error view
inline constexpr qsizetype paragraph = 1200; // a message or a notification's body
inline constexpr qsizetype answer = 6000;    // any text of an answer
} // namespace textRoom

// `text` when it fits `room` characters, else its first characters and "…"
// (`room` in all, a surrogate pair never split).
QString boundedText(const QString& text, qsizetype room);

// Cuts every text (and key) in `value` to `room`; true when something was cut.
bool boundTexts(QJsonValue& value, qsizetype room);

} // namespace quelbor
