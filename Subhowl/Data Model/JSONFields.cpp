/*
 * Reads typed fields out of parsed JSON and writes numbers back. Each lenient getter looks the key
 * up and hands the value to one type rule; the strict ones reuse the lenient getter and turn its
 * empty answer into an exception. The numeric rules are thus kept in one place, and a change to
 * asInteger, asDouble or asSingle reaches both kinds of reader.
 */
#include "JSONFields.h"

#include <charconv>
#include <cmath>

using json = nlohmann::json;

namespace {

// Null stands for a missing key and for a value that is no object alike. The pointer leads into
// the caller's JSON and holds only while that lives unchanged.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string missing(const char* key) { return std::string("missing key \"") + key + "\""; }
std::string mistyped(const char* key, const char* type) {
    return std::string("key \"") + key + "\" is not " + type;
}

}  // namespace

std::optional<std::int64_t> JSONFields::asInteger(const json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            // Unsigned values are checked before the cast: 9223372036854775808 is one too many and
            // would turn negative.
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        // The bounds are -2^63, which fits, and 2^63, which does not. The largest signed value has
        // no exact double, so the upper test is against 2^63 itself, with >=.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> JSONFields::asDouble(const json& value) {
    if (!value.is_number()) return std::nullopt;  // booleans are not numbers in nlohmann::json
    double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<float> JSONFields::asSingle(const json& value) {
    auto d = asDouble(value);
    if (!d) return std::nullopt;
    // The double may be finite and the float not: 1e39 becomes infinity here and is refused next.
    float f = static_cast<float>(*d);
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

std::optional<std::string> JSONFields::text(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> JSONFields::boolean(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::int64_t> JSONFields::integer(const json& object, const char* key) {
    const json* v = member(object, key);
    return v ? asInteger(*v) : std::nullopt;
}

std::optional<float> JSONFields::singleNumber(const json& object, const char* key) {
    const json* v = member(object, key);
    return v ? asSingle(*v) : std::nullopt;
}

std::optional<double> JSONFields::doubleNumber(const json& object, const char* key) {
    const json* v = member(object, key);
    return v ? asDouble(*v) : std::nullopt;
}

// The separate lookup tells a missing key from a wrong type, which the lenient getter reports
// alike. A key holding JSON null counts as present, so it is mistyped. The other strict readers
// work the same way.
std::string JSONFields::requireText(const json& object, const char* key) {
    if (!member(object, key)) throw DecodingError(missing(key));
    if (auto v = text(object, key)) return *v;
    throw DecodingError(mistyped(key, "a string"));
}

bool JSONFields::requireBoolean(const json& object, const char* key) {
    if (!member(object, key)) throw DecodingError(missing(key));
    if (auto v = boolean(object, key)) return *v;
    throw DecodingError(mistyped(key, "a boolean"));
}

std::int64_t JSONFields::requireInteger(const json& object, const char* key) {
    if (!member(object, key)) throw DecodingError(missing(key));
    if (auto v = integer(object, key)) return *v;
    throw DecodingError(mistyped(key, "an integer"));
}

float JSONFields::requireSingle(const json& object, const char* key) {
    if (!member(object, key)) throw DecodingError(missing(key));
    if (auto v = singleNumber(object, key)) return *v;
    throw DecodingError(mistyped(key, "a single-precision number"));
}

double JSONFields::requireDouble(const json& object, const char* key) {
    if (!member(object, key)) throw DecodingError(missing(key));
    if (auto v = doubleNumber(object, key)) return *v;
    throw DecodingError(mistyped(key, "a number"));
}

// Returns a reference into the given object, not a copy, so the object must outlive its use.
const json& JSONFields::requireArray(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v) throw DecodingError(missing(key));
    if (!v->is_array()) throw DecodingError(mistyped(key, "an array"));
    return *v;
}

void JSONFields::requireObject(const json& value) {
    if (!value.is_object()) throw DecodingError("expected an object");
}

// The float's shortest digits are read back as a double: 0.777f gives the text 0.777 and then the
// double nearest to 0.777, which JSON prints as short. Widening the float directly would carry its
// rounding error into the file.
json JSONFields::encodeSingle(float value, const char* key) {
    if (!std::isfinite(value)) throw EncodingError(std::string("key \"") + key + "\" is not a finite number");
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double shortest = 0;
    std::from_chars(buffer, result.ptr, shortest);
    return json(shortest);
}

json JSONFields::encodeDouble(double value, const char* key) {
    if (!std::isfinite(value)) throw EncodingError(std::string("key \"") + key + "\" is not a finite number");
    return json(value);
}

std::optional<float> JSONFields::parseSingle(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;  // from_chars takes a minus sign only
    // After a skipped plus no second sign may follow: "+5" and "-5" pass, while "+", "++5" and
    // "+-5" give none, as does empty text.
    if (first == last || *first == '+' || (*first == '-' && first != text.data())) return std::nullopt;
    float value = 0;
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    // The end check refuses trailing text such as "1.5x". The finite check is needed because
    // from_chars accepts "inf" and "nan".
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) return std::nullopt;
    return value;
}
