#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// Reading and writing record fields of parsed JSON, which is outside input. The type rules of every record:
//   text      a JSON string;
//   boolean   a JSON boolean only (numbers are not booleans);
//   integer   a JSON integer in the signed 64-bit range, or a number without a fraction in that range
//             (2.0 counts, 2.5 and true do not);
//   number    any JSON number but a boolean; single-precision fields need a value that stays finite in
//             single precision (1e39 is not a float).
class JSONFields {
public:
    using json = nlohmann::json;

    // Thrown by the strict decoders: a missing key or a value of the wrong type.
    class DecodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Thrown by the encoders for a value that JSON cannot carry (a number that is not finite).
    class EncodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Lenient: the value when present with the right type, else none.
    static std::optional<std::string> text(const json& object, const char* key);
    static std::optional<bool> boolean(const json& object, const char* key);
    static std::optional<std::int64_t> integer(const json& object, const char* key);
    static std::optional<float> singleNumber(const json& object, const char* key);
    static std::optional<double> doubleNumber(const json& object, const char* key);

    static std::optional<std::int64_t> asInteger(const json& value);
    static std::optional<float> asSingle(const json& value);
    static std::optional<double> asDouble(const json& value);

    // Strict: the value, or DecodingError naming the key.
    static std::string requireText(const json& object, const char* key);
    static bool requireBoolean(const json& object, const char* key);
    static std::int64_t requireInteger(const json& object, const char* key);
    static float requireSingle(const json& object, const char* key);
    static double requireDouble(const json& object, const char* key);
    static const json& requireArray(const json& object, const char* key);
    static void requireObject(const json& value);

    // A float written with the fewest digits that read back as the same float ("0.777", not
    // "0.7770000100135803"). EncodingError when it is not finite.
    static json encodeSingle(float value, const char* key);
    static json encodeDouble(double value, const char* key);

    // A whole text read as a decimal floating-point number in the C locale: an optional sign, no blank
    // before or after, a finite single-precision result. None otherwise.
    static std::optional<float> parseSingle(const std::string& text);
};
