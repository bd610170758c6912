/*
 * Turns status, key pair and log data into single output lines, and decodes the start and control
 * lines that come in. The two decoders differ on bad input: decodeStart reports an error, while
 * decodeControl drops the whole line without a reason. The private key is kept apart from the JSON
 * tree, and string values left in the tree of a start line are zeroed. LineWriter puts finished
 * lines out one at a time.
 */
#include "kestrivon/protocol.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>

#include <nlohmann/json.hpp>

#include "kestrivon/json_read.h"
#include "kestrivon/os/lower_case.h"

namespace kestrivon {

using ordered_json = nlohmann::ordered_json;

namespace {

// Works on finished JSON text. These characters occur there only inside strings, never as JSON
// syntax, so replacing them everywhere keeps the text valid.
std::string escapeHtml(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else if (c == '\xe2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
                 (s[i + 2] == '\xa8' || s[i + 2] == '\xa9')) {
            // U+2028 is the bytes e2 80 a8 and U+2029 is e2 80 a9. One escape stands for all three
            // bytes, so the index skips the other two.
            out += s[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else
            out += c;
    }
    return out;
}

// Indent -1 keeps the object on one line, which the line protocol depends on. The replace handler
// matters too: by default dump throws on invalid UTF-8.
std::string dumpLine(const ordered_json& j) {
    return escapeHtml(j.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// Zeroes the string values in place, through references into the tree. sodium_memzero is used
// because a compiler may drop a plain memset on memory that is not read again.
void wipeJsonStrings(nlohmann::json& j) {
    if (j.is_string()) {
        auto& s = j.get_ref<std::string&>();
        if (!s.empty())
            sodium_memzero(s.data(), s.size());
    } else if (j.is_structured()) {
        for (auto& v : j)
            wipeJsonStrings(v);
    }
}

} // namespace

std::string statusLine(const Status& s) {
    // ordered_json keeps insertion order, so the order of these assignments is the key order of
    // the line.
    ordered_json j;
    j["state"] = s.State;
    if (!s.Error.empty())
        j["error"] = s.Error;
    j["up"] = s.Up;
    j["last_handshake"] = s.LastHandshake;
    j["rate_up"] = s.RateUp;
    j["rate_down"] = s.RateDown;
    if (!s.Apps.empty()) {
        auto rows = ordered_json::array();
        for (auto& u : s.Apps) {
            ordered_json r;
            r["app"] = u.App;
            r["profile"] = u.Profile;
            r["up"] = u.Up;
            r["down"] = u.Down;
            rows.push_back(std::move(r));
        }
        j["apps"] = std::move(rows);
    }
    if (s.Observations) {
        auto& o = *s.Observations;
        ordered_json rep;
        rep["since"] = o.Since;
        rep["until"] = o.Until;
        rep["dropped"] = o.Dropped;
        auto rows = ordered_json::array();
        for (auto& ob : o.Rows) {
            ordered_json r;
            r["app"] = ob.App;
            r["proto"] = ob.Proto;
            r["port"] = ob.Port;
            r["prefix"] = ob.Prefix;
            if (!ob.Profile.empty())
                r["profile"] = ob.Profile;
            r["packets"] = ob.Packets;
            r["bytes"] = ob.Bytes;
            r["flows"] = ob.Flows;
            rows.push_back(std::move(r));
        }
        rep["rows"] = std::move(rows);
        j["observations"] = std::move(rep);
    }
    return dumpLine(j);
}

// Built by hand so that the private key is never copied outside a
// SecretText; base64 needs no JSON escapes.
SecretText keyPairLine(const KeyPair& k) {
    SecretText line;
    line.append(R"({"private":")");
    line.append(k.Private.view());
    line.append(R"(","public":")");
    line.append(k.Public);
    line.append(R"("})");
    return line;
}

std::string errorLogLine(std::string_view message) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    // The two functions do the same job but take their arguments in opposite order.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
    std::string line = "ERROR: kestrivon: ";
    line += stamp;
    line += ' ';
    line += message;
    return line;
}

// The steps depend on each other: the parse sets the key aside, the fields are read until the
// first error, then the tree is wiped before either return. A line of just null is accepted and
// leaves every field at its default.
Result<StartLine> decodeStart(std::string_view line) {
    nlohmann::json j;
    std::optional<SecretText> key;
    if (auto e = jsonread::parseWithSecret(line, "private_key", j, key)) {
        // A failed parse may have left strings in the tree.
        wipeJsonStrings(j);
        return e.wrap("start line");
    }
    StartLine s;
    Error err;
    if (!j.is_object()) {
        if (!j.is_null())
            err = jsonread::typeError("start", "an object", j);
    } else {
        if (auto c = jsonread::find(j, "config"))
            s.Config = c->dump();
        if (!err) {
            // The reader saw the key blanked; it was decoded aside.
            auto blank = jsonread::find(j, "private_key");
            // The member's type is checked on the blanked value, while the key itself comes from
            // the copy set aside. A number here, for example, is a type error.
            if (blank && blank->is_string() && key)
                s.PrivateKey = std::move(*key);
            else if (blank)
                err = jsonread::typeError("private_key", "a string", *blank);
        }
        if (!err)
            err = jsonread::readBool(j, "kill_switch", "kill_switch", s.KillSwitch);
        if (!err)
            err = jsonread::readStrings(j, "apps", "apps", s.Apps);
    }
    wipeJsonStrings(j);
    if (err)
        return err.wrap("start line");
    return s;
}

// Fields are gathered in a local and returned only at the end, so a bad "dns" also discards an
// "apps" that was read before it.
std::optional<ControlLine> decodeControl(std::string_view line) {
    if (line.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return std::nullopt;
    nlohmann::json j;
    if (jsonread::parse(line, j))
        return std::nullopt;
    ControlLine c;
    // A bare null decodes to a line that changes nothing, unlike an empty line, which gives none.
    if (j.is_null())
        return c;
    if (!j.is_object())
        return std::nullopt;
    // An absent or null member leaves the field unset, whereas "apps":[] sets an empty list.
    // Callers can tell the two apart.
    if (auto v = jsonread::find(j, "apps")) {
        std::vector<std::string> apps;
        if (jsonread::readStrings(j, "apps", "apps", apps))
            return std::nullopt;
        (void)v;
        c.Apps = std::move(apps);
    }
    if (jsonread::find(j, "kill_switch")) {
        bool k = false;
        if (jsonread::readBool(j, "kill_switch", "kill_switch", k))
            return std::nullopt;
        c.KillSwitch = k;
    }
    if (auto v = jsonread::find(j, "dns")) {
        if (!v->is_string())
            return std::nullopt;
        auto& text = v->get_ref<const std::string&>();
        // Four characters make at most three bytes, and the extra 3 cover a rounded-down rest:
        // "AAE=" gets 6 bytes of room and needs 2.
        std::vector<std::uint8_t> raw(text.size() / 4 * 3 + 3);
        std::size_t len = 0;
        const char* end = nullptr;
        // Given an end pointer, the decoder may stop early at a foreign character and still
        // succeed, hence the check that it reached the end of the text.
        if (sodium_base642bin(raw.data(), raw.size(), text.data(), text.size(), nullptr, &len, &end,
                              sodium_base64_VARIANT_ORIGINAL) != 0 ||
            end != text.data() + text.size())
            return std::nullopt;
        raw.resize(len);
        c.Dns = std::move(raw);
    }
    return c;
}

std::vector<std::string> exeNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (std::string_view n : names) {
        // Dropped first, since "D:Thing.exe" has no slash to cut at. The cast is needed because
        // isalpha is undefined for negative char values.
        if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0])))
            n.remove_prefix(2);
        // Trailing separators go before the cut, so "dir\" gives "dir" rather than an empty name.
        while (!n.empty() && (n.back() == '/' || n.back() == '\\'))
            n.remove_suffix(1);
        auto cut = n.find_last_of("/\\");
        if (cut != std::string_view::npos)
            n.remove_prefix(cut + 1);
        // An empty name stays unmatchable instead of becoming "unknown owner".
        out.push_back(n.empty() ? std::string(".") : lowerName(n));
    }
    return out;
}

// The line and its feed are joined before the lock is taken, so the lock covers just the sink
// call. The sink must not call write on the same writer: the mutex is not recursive.
void LineWriter::write(std::string_view line) {
    std::string bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line).push_back('\n');
    std::lock_guard lock(_mu);
    _sink(bytes);
}

} // namespace kestrivon
