#include "app/net/json_reader.h"

#include <QJsonDocument>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quelbor {
namespace {

using json::Expected;
using json::Fault;

struct Failed {
    Expected expected;
    Fault fault;
};

// Records what the reader would have the caller throw.
struct Recorded {
    struct Key {};
    [[noreturn]] static void fail(const Key&, Expected expected, Fault fault) {
        throw Failed{expected, fault};
    }
};
using R = json::Reader<Recorded>;

std::string shown(const std::optional<QString>& t) {
    return t ? "'" + t->toStdString() + "'" : "none";
}
std::string shown(const std::optional<qint64>& n) {
    return n ? std::to_string(*n) : "none";
}
std::string shown(const std::optional<bool>& b) {
    return b ? (*b ? "true" : "false") : "none";
}
std::string shown(const QStringList& l) {
    return "[" + l.join(',').toStdString() + "]";
}

using Variant = std::function<std::string(const QJsonValue&)>;

const std::map<std::string, Variant>& variants() {
    static const std::map<std::string, Variant> all{
        {"trueOnly", [](const QJsonValue& v) { return shown(std::optional<bool>(json::trueOnly(v))); }},
        {"trueUnlessFalse",
         [](const QJsonValue& v) { return shown(std::optional<bool>(json::trueUnlessFalse(v))); }},
        {"trimmedText", [](const QJsonValue& v) { return shown(json::trimmedText(v)); }},
        {"wholeNumber", [](const QJsonValue& v) { return shown(json::wholeNumber(v)); }},
        {"exactInteger", [](const QJsonValue& v) { return shown(json::exactInteger(v)); }},
        {"optText", [](const QJsonValue& v) { return shown(R::optText(v, {})); }},
        {"text", [](const QJsonValue& v) { return shown(std::optional<QString>(R::text(v, {}))); }},
        {"optNumber", [](const QJsonValue& v) { return shown(R::optNumber(v, {})); }},
        {"number", [](const QJsonValue& v) { return shown(std::optional<qint64>(R::number(v, {}))); }},
        {"optInteger", [](const QJsonValue& v) { return shown(R::optInteger(v, {})); }},
        {"integer", [](const QJsonValue& v) { return shown(std::optional<qint64>(R::integer(v, {}))); }},
        {"optFlag", [](const QJsonValue& v) { return shown(R::optFlag(v, {})); }},
        {"optObject",
         [](const QJsonValue& v) {
             const auto o = R::optObject(v, {});
             return o ? "object of " + std::to_string(o->size()) : std::string("none");
         }},
        {"object",
         [](const QJsonValue& v) { return "object of " + std::to_string(R::object(v, {}).size()); }},
        {"lenientTexts", [](const QJsonValue& v) { return shown(json::lenientTexts<QStringList>(v)); }},
        {"strictTexts", [](const QJsonValue& v) { return shown(R::strictTexts<QStringList>(v, {})); }},
        {"lenientObjects",
         [](const QJsonValue& v) {
             const auto keys = [](const QJsonObject& o) { return o.keys().join('+'); };
             return shown(json::lenientObjects<QStringList>(v, keys));
         }},
        {"strictObjects",
         [](const QJsonValue& v) {
             const auto keys = [](const QJsonObject& o) { return o.keys().join('+'); };
             return shown(R::strictObjects<QStringList>(v, {}, keys));
         }},
    };
    return all;
}

std::string shown(const Failed& f) {
    static const char* const expected[] = {"text", "number", "integer", "flag", "object", "list"};
    static const char* const fault[] = {"missing", "wrong type", "out of range"};
    return std::string("fails: ") + expected[static_cast<int>(f.expected)] + ", " +
           fault[static_cast<int>(f.fault)];
}

struct Case {
    const char* variant;
    const char* json; // the value of "v" as an answer carries it; nullptr: "v" is absent
    const char* result;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.variant << "(" << (c.json ? c.json : "absent") << ")";
}

QJsonValue value(const char* json) {
    if (!json)
        return QJsonObject{}.value("v");
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}");
    EXPECT_TRUE(d.isObject()) << json;
    return d.object().value("v");
}

class JsonReaderRule : public ::testing::TestWithParam<Case> {};

TEST_P(JsonReaderRule, GivesItsResultOrItsFailure) {
    const Case& c = GetParam();
    const auto variant = variants().find(c.variant);
    ASSERT_NE(variant, variants().end()) << c.variant;
    std::string result;
    try {
        result = variant->second(value(c.json));
    } catch (const Failed& f) {
        result = shown(f);
    }
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, JsonReaderRule,
    ::testing::Values(
        // true only / true unless false
        Case{"trueOnly", "true", "true"}, Case{"trueOnly", "false", "false"},
        Case{"trueOnly", "\"true\"", "false"}, Case{"trueOnly", "1", "false"},
        Case{"trueOnly", "null", "false"}, Case{"trueOnly", nullptr, "false"},
        Case{"trueUnlessFalse", "false", "false"}, Case{"trueUnlessFalse", "true", "true"},
        Case{"trueUnlessFalse", "0", "true"}, Case{"trueUnlessFalse", "\"false\"", "true"},
        Case{"trueUnlessFalse", "null", "true"}, Case{"trueUnlessFalse", nullptr, "true"},
        // strict flag
        Case{"optFlag", "true", "true"}, Case{"optFlag", "false", "false"}, Case{"optFlag", "null", "none"},
        Case{"optFlag", nullptr, "none"}, Case{"optFlag", "1", "fails: flag, wrong type"},
        Case{"optFlag", "\"true\"", "fails: flag, wrong type"},
        // strict text / trimmed text or none
        Case{"optText", "\" a \"", "' a '"}, Case{"optText", "\"\"", "''"}, Case{"optText", "null", "none"},
        Case{"optText", nullptr, "none"}, Case{"optText", "5", "fails: text, wrong type"},
        Case{"optText", "[]", "fails: text, wrong type"}, Case{"text", "\"x\"", "'x'"},
        Case{"text", "null", "fails: text, missing"}, Case{"text", nullptr, "fails: text, missing"},
        Case{"text", "false", "fails: text, wrong type"}, Case{"trimmedText", "\" a \"", "'a'"},
        Case{"trimmedText", "\"  \"", "none"}, Case{"trimmedText", "5", "none"},
        Case{"trimmedText", "null", "none"},
        // a whole number cut toward zero / an integer only
        Case{"wholeNumber", "10.9", "10"}, Case{"wholeNumber", "-10.9", "-10"},
        Case{"wholeNumber", "\"7\"", "none"}, Case{"wholeNumber", "1e19", "none"},
        Case{"optNumber", "10.9", "10"}, Case{"optNumber", "-0.5", "0"},
        Case{"optNumber", "9223372036854775807", "9223372036854775807"}, Case{"optNumber", "null", "none"},
        Case{"optNumber", nullptr, "none"}, Case{"optNumber", "\"3\"", "fails: number, wrong type"},
        Case{"optNumber", "true", "fails: number, wrong type"},
        Case{"optNumber", "1e19", "fails: number, out of range"},
        Case{"optNumber", "-1e300", "fails: number, out of range"}, Case{"number", "3", "3"},
        Case{"number", nullptr, "fails: number, missing"}, Case{"exactInteger", "17", "17"},
        Case{"exactInteger", "17.5", "none"}, Case{"optInteger", "17", "17"},
        Case{"optInteger", "17.0", "17"}, Case{"optInteger", "-9223372036854775808", "-9223372036854775808"},
        Case{"optInteger", "null", "none"}, Case{"optInteger", "17.5", "fails: integer, wrong type"},
        Case{"optInteger", "1e19", "fails: integer, wrong type"},
        Case{"optInteger", "\"17\"", "fails: integer, wrong type"}, Case{"integer", "4", "4"},
        Case{"integer", "null", "fails: integer, missing"},
        // objects
        Case{"optObject", "{\"a\":1}", "object of 1"}, Case{"optObject", "null", "none"},
        Case{"optObject", "[]", "fails: object, wrong type"}, Case{"object", "{}", "object of 0"},
        Case{"object", nullptr, "fails: object, missing"},
        Case{"object", "\"{}\"", "fails: object, wrong type"},
        // lists strict or lenient; items of another kind are skipped by both
        Case{"lenientTexts", "[\"a\",1,null,\"b\"]", "[a,b]"}, Case{"lenientTexts", "\"a\"", "[]"},
        Case{"lenientTexts", "{}", "[]"}, Case{"lenientTexts", "null", "[]"},
        Case{"strictTexts", "[\"a\",1,\"b\"]", "[a,b]"}, Case{"strictTexts", "null", "[]"},
        Case{"strictTexts", nullptr, "[]"}, Case{"strictTexts", "\"a\"", "fails: list, wrong type"},
        Case{"strictTexts", "{}", "fails: list, wrong type"},
        Case{"lenientObjects", "[{\"a\":1},2,{\"b\":2}]", "[a,b]"}, Case{"lenientObjects", "5", "[]"},
        Case{"strictObjects", "[{\"a\":1},\"x\",{\"b\":2}]", "[a,b]"}, Case{"strictObjects", nullptr, "[]"},
        Case{"strictObjects", "5", "fails: list, wrong type"}));

} // namespace
} // namespace quelbor
