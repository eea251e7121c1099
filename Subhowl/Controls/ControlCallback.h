#pragma once

#include <functional>
#include <utility>

// How a control reports a user change: one callback taking the new value as a Double. It does nothing until a
// screen assigns it, and an empty function assigned keeps it doing nothing.
class ControlCallback {
public:
    using Function = std::function<void(double)>;

    const Function& callback() const { return callback_; }
    void setCallback(Function callback) { callback_ = callback ? std::move(callback) : Function([](double) {}); }

protected:
    void report(double value) const { callback_(value); }

private:
    Function callback_ = [](double) {};
};
