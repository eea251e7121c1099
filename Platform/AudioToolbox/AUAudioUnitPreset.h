#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A preset a unit offers: factory presets have numbers from 0, user presets negative numbers.
class AUAudioUnitPreset {
public:
    AUAudioUnitPreset() = default;
    AUAudioUnitPreset(int64_t number, std::string name) : number_(number), name_(std::move(name)) {}
    static std::shared_ptr<AUAudioUnitPreset> make(int64_t number, std::string name) {
        return std::make_shared<AUAudioUnitPreset>(number, std::move(name));
    }

    int64_t number() const { return number_; }
    void setNumber(int64_t number) { number_ = number; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

private:
    int64_t number_ = 0;
    std::string name_;
};

// A view size a host can offer a unit's interface.
struct AUAudioUnitViewConfiguration {
    double width = 0;
    double height = 0;
    bool hostHasController = false;
};
