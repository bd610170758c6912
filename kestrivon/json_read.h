#pragma once
// Strict typed reads from decoded JSON. An absent or null key leaves the
// field as it is; a value of another type is an error that names the key and
// the types, never the value (start lines carry the private key).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrivon/error.h"
#include "kestrivon/secret_text.h"

namespace kestrivon::jsonread {

using json = nlohmann::json;

// Decodes one JSON text; errors give the byte position only.
Error parse(std::string_view text, json& out);

// Decodes a JSON text whose top-level member secretKey holds a secret
// string: the JSON reader (its buffers and its error texts) only ever sees
// copies in which that string is blanked, and the secret is decoded here
// into `secret` (the last such member, as the reader keeps the last). Errors
// are those of parse, at the same byte.
Error parseWithSecret(std::string_view text, std::string_view secretKey, json& out,
                      std::optional<SecretText>& secret);

// One step of a path into a JSON text: a member's name or a list's index.
using PathStep = std::variant<std::string_view, std::size_t>;

// The value at path in a text the reader has accepted, as it is written there
// (its spaces, digits and escapes kept); none when the path is not in it. Of
// members with the same name the last counts, as in the reader.
std::optional<std::string_view> rawValue(std::string_view text, std::span<const PathStep> path);

// The object's value for key, or nullptr when absent or null.
const json* find(const json& obj, const char* key);

Error readString(const json& obj, const char* key, std::string_view path, std::string& out);
Error readBool(const json& obj, const char* key, std::string_view path, bool& out);
Error readInt(const json& obj, const char* key, std::string_view path, std::int64_t& out);
Error readStrings(const json& obj, const char* key, std::string_view path, std::vector<std::string>& out);
Error readInts(const json& obj, const char* key, std::string_view path, std::vector<std::int64_t>& out);

// "json: <path>: want <want>, got <type>".
Error typeError(std::string_view path, std::string_view want, const json& got);

// The value as a 64-bit integer when it is one (no fractions).
bool asInt(const json& v, std::int64_t& out);

} // namespace kestrivon::jsonread
