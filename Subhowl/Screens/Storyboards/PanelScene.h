#pragma once

#include <memory>
#include <string>

class UIView;

// A panel's view as its scene lays it out: the panel's ground with its name, dim, in the middle.
class PanelScene {
public:
    static std::shared_ptr<UIView> build(const std::string& name);
};
