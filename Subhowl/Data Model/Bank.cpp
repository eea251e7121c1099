/*
 * Turns a bank into a two-key JSON object and back, throwing on a missing or mistyped key.
 */
#include "Bank.h"

#include "JSONFields.h"

nlohmann::json Bank::encode() const { return {{"name", name_}, {"position", position_}}; }

std::shared_ptr<Bank> Bank::decode(const nlohmann::json& json) {
    JSONFields::requireObject(json);
    auto bank = make();
    bank->name_ = JSONFields::requireText(json, "name");
    bank->position_ = JSONFields::requireInteger(json, "position");
    return bank;
}
