#include "kestrivon/json_read.h"

#include <sodium.h>

#include <algorithm>
#include <span>
#include <utility>

namespace kestrivon::jsonread {

namespace {

constexpr int maxDepth = 64;

std::string typeName(const json& v) {
    switch (v.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "bool";
    case json::value_t::string:
        return "string";
    case json::value_t::array:
        return "list";
    case json::value_t::object:
        return "object";
    case json::value_t::number_float:
        return "number with a fraction";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "number";
    default:
        return "value";
    }
}

struct TooDeep {};

// The end of the string whose opening quote is at t[at]: the index of its
// closing quote (t.size() when unterminated).
std::size_t stringEnd(std::string_view t, std::size_t at) {
    for (std::size_t i = at + 1; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i;
    }
    return t.size();
}

// Every string's characters turned to 'x', except escapes (kept whole),
// control characters and bytes above ASCII: the copy is valid exactly when
// the text is, and fails at the same byte, while it holds none of the
// text's printable string contents.
void maskStrings(std::span<char> t) {
    bool in = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (!in) {
            in = c == '"';
            continue;
        }
        if (c == '"') {
            in = false;
        } else if (c == '\\') {
            if (++i < t.size() && t[i] == 'u')
                i += 4; // its hex digits stay (and a bad one still fails)
        } else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) {
            t[i] = 'x';
        }
    }
}

void putUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += char(0xe0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3f));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

std::uint32_t hex4(std::string_view t, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4 && i < t.size(); ++i) {
        char c = t[i];
        v = v * 16 + std::uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

// The contents of a string already checked by the reader (between its
// quotes), with the escapes decoded. out is reserved first and never grows
// past it, so no copy of it is left in freed memory.
void decodeString(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        switch (char e = raw[++i]) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            std::uint32_t cp = hex4(raw, i + 1);
            i += 4;
            if (cp >= 0xd800 && cp < 0xdc00 && i + 6 < raw.size() && raw[i + 1] == '\\' &&
                raw[i + 2] == 'u') {
                std::uint32_t lo = hex4(raw, i + 3);
                cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
                i += 6;
            }
            putUtf8(out, cp);
            break;
        }
        default: // " \ /
            out += e;
        }
    }
}

// Where the string values of the top-level object's members named key sit in
// a text the reader has accepted (their contents, between the quotes).
std::vector<std::pair<std::size_t, std::size_t>> memberStrings(std::string_view t, std::string_view key) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    int depth = 0;
    bool wantKey = false, wantValue = false, named = false;
    std::string name;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        bool value = depth == 1 && wantValue;
        wantValue = false;
        if (c == '"') {
            std::size_t end = stringEnd(t, i);
            if (depth == 1 && wantKey) {
                decodeString(t.substr(i + 1, end - i - 1), name);
                named = name == key;
                wantKey = false;
            } else if (value && named) {
                found.emplace_back(i + 1, end);
            }
            i = end;
        } else if (c == '{' || c == '[') {
            if (++depth == 1)
                wantKey = c == '{';
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (depth == 1 && c == ',') {
            wantKey = true;
        } else if (depth == 1 && c == ':') {
            wantValue = true;
        }
    }
    return found;
}

std::size_t skipSpace(std::string_view t, std::size_t i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n'))
        ++i;
    return i;
}

// One past the end of the value that starts at t[i], in an accepted text.
std::size_t valueEnd(std::string_view t, std::size_t i) {
    if (i >= t.size())
        return t.size();
    if (t[i] == '"')
        return std::min(stringEnd(t, i) + 1, t.size());
    if (t[i] == '{' || t[i] == '[') {
        for (int depth = 0; i < t.size(); ++i) {
            char c = t[i];
            if (c == '"')
                i = stringEnd(t, i);
            else if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return i + 1;
        }
        return t.size();
    }
    while (i < t.size() && std::string_view(",]} \t\r\n").find(t[i]) == std::string_view::npos)
        ++i;
    return i;
}

// Where the member named key of the object at t[at] starts (the last such).
std::optional<std::size_t> memberAt(std::string_view t, std::size_t at, std::string_view key) {
    if (t[at] != '{')
        return std::nullopt;
    std::optional<std::size_t> found;
    std::string name;
    for (std::size_t i = skipSpace(t, at + 1); i < t.size() && t[i] == '"';) {
        std::size_t end = stringEnd(t, i);
        decodeString(t.substr(i + 1, std::min(end, t.size()) - i - 1), name);
        i = skipSpace(t, end + 1);
        if (i >= t.size() || t[i] != ':')
            return std::nullopt;
        i = skipSpace(t, i + 1);
        std::size_t next = valueEnd(t, i);
        if (next == i)
            return std::nullopt;
        if (name == key)
            found = i;
        i = skipSpace(t, next);
        if (i < t.size() && t[i] == ',')
            i = skipSpace(t, i + 1);
    }
    return found;
}

// Where element n of the list at t[at] starts.
std::optional<std::size_t> elementAt(std::string_view t, std::size_t at, std::size_t n) {
    if (t[at] != '[')
        return std::nullopt;
    for (std::size_t i = skipSpace(t, at + 1), k = 0; i < t.size() && t[i] != ']'; ++k) {
        if (k == n)
            return i;
        std::size_t next = valueEnd(t, i);
        if (next == i)
            return std::nullopt;
        i = skipSpace(t, next);
        if (i < t.size() && t[i] == ',')
            i = skipSpace(t, i + 1);
    }
    return std::nullopt;
}

// Zeroes a buffer of ours when it goes.
struct Wiped {
    std::vector<char> bytes;
    explicit Wiped(std::string_view t)
        : bytes(t.begin(), t.end()) {}
    ~Wiped() {
        if (!bytes.empty())
            sodium_memzero(bytes.data(), bytes.size());
    }
    std::string_view view() const { return {bytes.data(), bytes.size()}; }
};

} // namespace

Error parseWithSecret(std::string_view text, std::string_view secretKey, json& out,
                      std::optional<SecretText>& secret) {
    secret.reset();
    {
        // First a copy without the string contents: a malformed text fails
        // there, and the reader's error (its token, its buffers) holds
        // nothing of the secret.
        Wiped masked(text);
        maskStrings(masked.bytes);
        json probe;
        if (auto e = parse(masked.view(), probe))
            return e;
    }
    auto spans = memberStrings(text, secretKey);
    Wiped blanked(text);
    for (auto [begin, end] : spans)
        std::fill(blanked.bytes.begin() + long(begin), blanked.bytes.begin() + long(end), 'x');
    if (auto e = parse(blanked.view(), out))
        return e;
    if (!spans.empty()) {
        auto [begin, end] = spans.back();
        std::string plain;
        decodeString(text.substr(begin, end - begin), plain);
        secret.emplace(plain);
        sodium_memzero(plain.data(), plain.capacity());
    }
    return {};
}

Error parse(std::string_view text, json& out) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return Error("json: unexpected end of input");
    try {
        // Deep nesting is refused before it can cost stack in later walks.
        json::parser_callback_t depthGuard = [](int depth, json::parse_event_t, json&) {
            if (depth > maxDepth)
                throw TooDeep{};
            return true;
        };
        out = json::parse(text.begin(), text.end(), depthGuard);
        return {};
    } catch (const json::parse_error& e) {
        if (e.byte > text.size())
            return Error("json: unexpected end of input");
        return Error("json: syntax error at byte " + std::to_string(e.byte));
    } catch (const TooDeep&) {
        return Error("json: nested too deeply");
    } catch (const std::exception&) {
        return Error("json: unreadable input");
    }
}

std::optional<std::string_view> rawValue(std::string_view text, std::span<const PathStep> path) {
    std::size_t at = skipSpace(text, 0);
    for (const PathStep& step : path) {
        if (at >= text.size())
            return std::nullopt;
        auto next = std::holds_alternative<std::string_view>(step)
                        ? memberAt(text, at, std::get<std::string_view>(step))
                        : elementAt(text, at, std::get<std::size_t>(step));
        if (!next)
            return std::nullopt;
        at = *next;
    }
    if (at >= text.size())
        return std::nullopt;
    return text.substr(at, valueEnd(text, at) - at);
}

const json* find(const json& obj, const char* key) {
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

Error typeError(std::string_view path, std::string_view want, const json& got) {
    return Error("json: " + std::string(path) + ": want " + std::string(want) + ", got " + typeName(got));
}

bool asInt(const json& v, std::int64_t& out) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<std::int64_t>();
        return true;
    }
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(INT64_MAX))
            return false;
        out = std::int64_t(u);
        return true;
    }
    return false;
}

Error readString(const json& obj, const char* key, std::string_view path, std::string& out) {
    auto v = find(obj, key);
    if (!v)
        return {};
    if (!v->is_string())
        return typeError(path, "a string", *v);
    out = v->get<std::string>();
    return {};
}

Error readBool(const json& obj, const char* key, std::string_view path, bool& out) {
    auto v = find(obj, key);
    if (!v)
        return {};
    if (!v->is_boolean())
        return typeError(path, "a bool", *v);
    out = v->get<bool>();
    return {};
}

Error readInt(const json& obj, const char* key, std::string_view path, std::int64_t& out) {
    auto v = find(obj, key);
    if (!v)
        return {};
    if (!asInt(*v, out))
        return typeError(path, "an integer", *v);
    return {};
}

Error readStrings(const json& obj, const char* key, std::string_view path, std::vector<std::string>& out) {
    auto v = find(obj, key);
    if (!v)
        return {};
    if (!v->is_array())
        return typeError(path, "a list of strings", *v);
    std::vector<std::string> r;
    r.reserve(v->size());
    for (auto& e : *v) {
        if (e.is_null()) {
            r.emplace_back();
            continue;
        }
        if (!e.is_string())
            return typeError(std::string(path) + "[]", "a string", e);
        r.push_back(e.get<std::string>());
    }
    out = std::move(r);
    return {};
}

Error readInts(const json& obj, const char* key, std::string_view path, std::vector<std::int64_t>& out) {
    auto v = find(obj, key);
    if (!v)
        return {};
    if (!v->is_array())
        return typeError(path, "a list of integers", *v);
    std::vector<std::int64_t> r;
    r.reserve(v->size());
    for (auto& e : *v) {
        std::int64_t n = 0;
        if (!e.is_null() && !asInt(e, n))
            return typeError(std::string(path) + "[]", "an integer", e);
        r.push_back(n);
    }
    out = std::move(r);
    return {};
}

} // namespace kestrivon::jsonread
