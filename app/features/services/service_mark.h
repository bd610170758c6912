#pragma once
// The badge of a routed service or a filter category: a logo tile for known
// brand keys whose mark the application carries, else a tinted tile with the keyword's initials, a glyph, or
// the name's initials in a colour hashed from the name (the same name, the same colour). QML: ServiceMark.qml
// over the ServiceMarks singleton.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quelbor {

struct ServiceMarkChoice {
    enum class Kind { logo, text, glyph };
    Kind kind = Kind::text;
    QColor colour;
    QString text;  // initials (text tiles)
    QString glyph; // glyph name (glyph tiles)
    QString key;   // brand key (logo tiles)
    bool operator==(const ServiceMarkChoice&) const = default;
};

ServiceMarkChoice chooseServiceMark(const std::optional<QString>& brandKey,
                                    const std::optional<QString>& icon, const QString& name);
// Whether the application carries the brand's mark (":/quelbor/brands/<key>.svg").
bool hasServiceLogo(const QString& key);
QString serviceLogoPath(const QString& key);
QString serviceInitials(const QString& text);
QColor hashedServiceColour(const QString& text);
// The colour the tile's content is drawn in.
QColor serviceInk(const QColor& colour, bool lightTheme, bool muted);

class ServiceMarks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {kind: "logo"|"text"|"glyph", colour, text, glyph, source (logo image or "")}
    Q_INVOKABLE QVariantMap mark(const QString& brandKey, const QString& icon, const QString& name) const;
    Q_INVOKABLE QColor ink(const QColor& colour, bool lightTheme, bool muted) const {
        return serviceInk(colour, lightTheme, muted);
    }
};

} // namespace quelbor
