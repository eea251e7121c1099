#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

// A preset bank record. It has its JSON form; nothing else in the instrument reads or writes banks yet.
class Bank {
public:
    Bank() = default;
    static std::shared_ptr<Bank> make() { return std::make_shared<Bank>(); }

    const std::string& name() const { return name_; }
    void setName(std::string value) { name_ = std::move(value); }
    std::int64_t position() const { return position_; }
    void setPosition(std::int64_t value) { position_ = value; }

    // {"name": string, "position": integer}
    nlohmann::json encode() const;
    // Strict: both keys with their types, else DecodingError.
    static std::shared_ptr<Bank> decode(const nlohmann::json& json);

private:
    std::string name_ = "BankA";
    std::int64_t position_ = 0;
};
