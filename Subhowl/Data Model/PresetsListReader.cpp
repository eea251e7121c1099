#include "PresetsListReader.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// Builds each object of the top-level array as JSON, turns it into a preset when it closes and lets it go.
class ElementByElement : public nlohmann::json_sax<json> {
public:
    explicit ElementByElement(const std::stop_token& stop) : stop_(stop) {}

    std::vector<std::shared_ptr<SubhowlPreset>> presets;
    bool sawArray = false;

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t&) override { return value(v); }
    bool string(string_t& v) override { return value(std::move(v)); }
    bool binary(binary_t& v) override { return value(json::binary(std::move(v))); }

    bool start_object(std::size_t) override {
        if (depth_ == 0) return false;  // one object is no list
        if (depth_++ == 1) {
            element_ = json::object();
            open_.push_back(&element_);
        } else if (!open_.empty()) {
            open_.push_back(place(json::object()));
        }
        return true;
    }
    bool key(string_t& name) override {
        // A key given twice keeps its last value, as a whole parse does.
        if (!open_.empty()) slot_ = &(*open_.back())[name];
        return true;
    }
    bool end_object() override {
        --depth_;
        if (open_.empty()) return true;
        open_.pop_back();
        if (open_.empty()) {
            presets.push_back(SubhowlPreset::fromDictionary(element_));
            element_ = nullptr;
            return !stop_.stop_requested();
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_++ == 0) {
            sawArray = true;
            return true;
        }
        if (!open_.empty()) open_.push_back(place(json::array()));
        return true;
    }
    bool end_array() override {
        --depth_;
        if (!open_.empty()) open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool value(json v) {
        if (depth_ == 0) return false;  // a scalar is no list
        if (!open_.empty()) place(std::move(v));
        return true;  // else an element that is no object, or a value inside one: skipped
    }
    // Puts a value into the innermost open container; where it went.
    json* place(json v) {
        auto* container = open_.back();
        if (container->is_array()) {
            container->push_back(std::move(v));
            return &container->back();
        }
        *slot_ = std::move(v);
        return slot_;
    }

    const std::stop_token stop_;
    int depth_ = 0;
    json element_;
    // The containers of the element being built, innermost last; empty between elements.
    std::vector<json*> open_;
    // Where the innermost object's next value goes.
    json* slot_ = nullptr;
};

}  // namespace

std::optional<std::vector<std::shared_ptr<SubhowlPreset>>> PresetsListReader::read(const std::string& bytes,
                                                                                   const std::stop_token& stop) {
    ElementByElement reader(stop);
    if (!json::sax_parse(bytes, &reader) || !reader.sawArray) return std::nullopt;
    return std::move(reader.presets);
}
