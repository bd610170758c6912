#include "app/features/services/service_mark.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cstdint>
#include <cstdlib>
#include <map>

namespace quelbor {

namespace {

struct Entry {
    const char* key;
    const char* colour;
};

const std::map<QString, QColor>& table(std::initializer_list<Entry> entries, std::map<QString, QColor>& out) {
    if (out.empty())
        for (const auto& e : entries)
            out.emplace(QString::fromLatin1(e.key), QColor(QString::fromLatin1(e.colour)));
    return out;
}

const std::map<QString, QColor>& logos() {
    static std::map<QString, QColor> t;
    return table({{"activision", "#D1D5DB"},  {"adobe", "#FF0000"},  {"ai", "#412991"},
                  {"amazon", "#FF9900"},      {"apple", "#D1D5DB"},  {"blizzard", "#4381C3"},
                  {"discord", "#5865F2"},     {"ea", "#D1D5DB"},     {"epic", "#D1D5DB"},
                  {"faceit", "#FF5500"},      {"github", "#D1D5DB"}, {"google", "#4285F4"},
                  {"konami", "#D1D5DB"},      {"nvidia", "#76B900"}, {"playstation", "#0070D1"},
                  {"pubg-mobile", "#F4B942"}, {"riot", "#EB0029"},   {"roblox", "#D1D5DB"},
                  {"rockstar", "#FCAF17"},    {"steam", "#D1D5DB"},  {"ubisoft", "#D1D5DB"},
                  {"wbgames", "#004DB4"}},
                 t);
}

const std::map<QString, QColor>& brandColours() {
    static std::map<QString, QColor> t;
    return table({{"google", "#4285F4"},     {"openai", "#10A37F"},      {"microsoft", "#00A4EF"},
                  {"twitch", "#9146FF"},     {"apple", "#D1D5DB"},       {"youtube", "#FF0000"},
                  {"amazon", "#FF9900"},     {"telegram", "#26A5E4"},    {"github", "#D1D5DB"},
                  {"whatsapp", "#25D366"},   {"gitlab", "#FC6D26"},      {"instagram", "#E4405F"},
                  {"discord", "#5865F2"},    {"twitter", "#D1D5DB"},     {"xbox", "#107C10"},
                  {"linkedin", "#0A66C2"},   {"playstation", "#0070D1"}, {"reddit", "#FF4500"},
                  {"steam", "#66C0F4"},      {"docker", "#2496ED"},      {"netflix", "#E50914"},
                  {"cloudflare", "#F38020"}, {"spotify", "#1DB954"}},
                 t);
}

struct GlyphEntry {
    QString glyph;
    QColor colour;
};

const std::map<QString, GlyphEntry>& glyphs() {
    static const std::map<QString, GlyphEntry> t{
        {"cloud", {"cloud", QColor("#60A5FA")}},
        {"share", {"groups", QColor("#F472B6")}},
        {"social", {"groups", QColor("#F472B6")}},
        {"gamepad", {"gamepad", QColor("#A78BFA")}},
        {"crosshair", {"crosshair", QColor("#FB923C")}},
        {"sparkles", {"sparkles", QColor("#C084FC")}},
        {"play", {"play-circle", QColor("#F87171")}},
        {"tv", {"tv", QColor("#38BDF8")}},
        {"mic", {"mic", QColor("#FBBF24")}},
        {"terminal", {"terminal", QColor("#34D399")}},
        {"coins", {"savings", QColor("#FBBF24")}},
        {"flag", {"flag", QColor("#53FC18")}},
        {"shield", {"verified-user", QColor("#53FC18")}},
        {"global", {"public", QColor("#94A3B8")}},
    };
    return t;
}

const QColor hashPalette[8] = {QColor("#F472B6"), QColor("#A78BFA"), QColor("#60A5FA"), QColor("#34D399"),
                               QColor("#FBBF24"), QColor("#FB923C"), QColor("#F87171"), QColor("#22D3EE")};

QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

QString serviceInitials(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("؟");
    const QStringList parts = t.split(QRegularExpression(QStringLiteral("\\s+")));
    if (parts.size() >= 2 && !parts[0].isEmpty() && !parts[1].isEmpty())
        return (QString(parts[0].at(0)) + QString(parts[1].at(0))).toUpper();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    int end = 0;
    for (int i = 0; i < 2; ++i) {
        const auto next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = static_cast<int>(next);
    }
    return t.left(end).toUpper();
}

QColor hashedServiceColour(const QString& text) {
    std::uint32_t h = 0; // wraps like a signed 32-bit integer in two's complement
    for (const QChar c : text)
        h = h * 31u + c.unicode();
    const std::int64_t v = static_cast<std::int32_t>(h);
    return hashPalette[std::llabs(v) % 8];
}

QColor serviceInk(const QColor& colour, bool lightTheme, bool muted) {
    QColor ink = colour;
    if (lightTheme)
        ink = blend(colour, QColor("#14161A"), colour.lightnessF() > 0.7 ? 0.45 : 0.15);
    if (muted)
        ink.setAlphaF(0.45f);
    return ink;
}

bool hasServiceLogo(const QString& key) {
    return QFile::exists(serviceLogoPath(key));
}

QString serviceLogoPath(const QString& key) {
    return QStringLiteral(":/quelbor/brands/") + key + QStringLiteral(".svg");
}

ServiceMarkChoice chooseServiceMark(const std::optional<QString>& brandKey,
                                    const std::optional<QString>& icon, const QString& name) {
    const QString k = brandKey.value_or(QString()).trimmed().toLower();
    // A key whose mark the application lacks is drawn as a service without one.
    if (const auto it = logos().find(k); !k.isEmpty() && it != logos().end() && hasServiceLogo(k))
        return {ServiceMarkChoice::Kind::logo, it->second, serviceInitials(k), {}, k};
    const QString i = icon.value_or(QString()).trimmed().toLower();
    if (const auto it = brandColours().find(i); !i.isEmpty() && it != brandColours().end())
        return {ServiceMarkChoice::Kind::text, it->second, serviceInitials(i), {}, {}};
    if (const auto it = glyphs().find(i); !i.isEmpty() && it != glyphs().end())
        return {ServiceMarkChoice::Kind::glyph, it->second.colour, {}, it->second.glyph, {}};
    return {ServiceMarkChoice::Kind::text,
            hashedServiceColour(name.isEmpty() ? i : name),
            serviceInitials(name),
            {},
            {}};
}

QVariantMap ServiceMarks::mark(const QString& brandKey, const QString& icon, const QString& name) const {
    const auto choice = chooseServiceMark(brandKey, icon, name);
    QString source;
    if (choice.kind == ServiceMarkChoice::Kind::logo)
        source = QStringLiteral("qrc") + serviceLogoPath(choice.key);
    static const char* kinds[] = {"logo", "text", "glyph"};
    return {{"kind", QString::fromLatin1(kinds[static_cast<int>(choice.kind)])},
            {"colour", choice.colour},
            {"text", choice.text},
            {"glyph", choice.glyph},
            {"source", source}};
}

} // namespace quelbor
