#include "kestrivon/json_read.h"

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

} // namespace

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
