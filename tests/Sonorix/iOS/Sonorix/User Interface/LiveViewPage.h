#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "SXButton.h"
#include "SXCoarseFineSlider.h"
#include "SXKeyboardView.h"
#include "SXLiveViewController.h"
#include "SXSlider.h"
#include "SXStepper.h"
#include "SXStylist.h"
#include "SXTableView.h"
#include "SXTelephoneView.h"
#include "UIWindow.h"

// Every control of the UI module on one live view page, in the stylist's current theme, shown in its own
// window: a title and labels, a row of buttons (standard and round, twice each), two rows of sliders (tab and
// round, twice each, the second of each pair showing its value in a bubble), a stepper, a coarse/fine slider,
// a keyboard, a sine and a saw, and the telephone keypad.
struct LiveViewPage {
    static constexpr CGFloat width = 420, height = 1750;

    LiveViewPage() {
        using namespace SonorixUI;
        live->addTitle("Sonorix UI");
        live->addLabel("Buttons, sliders and steppers");
        live->addView(row(60, buttons, [](int i) {
            auto b = std::make_shared<SXButton>(CGRect(0, 0, 94, 60));
            b->setTitle(i % 2 ? "Held" : "Idle");
            b->setStyle(i < 2 ? SXButtonStyle::standard : SXButtonStyle::round);
            return b;
        }));
        live->addLabel("Values");
        for (int pair = 0; pair < 2; ++pair)
            live->addView(row(70, sliders, [pair](int i) {
                auto s = std::make_shared<SXSlider>(i ? "Drag" : "Rest", 0.25 + 0.5 * i, ClosedRange<double>{0, 1}, 1,
                                                    "%0.2f", SXStylist::sharedInstance().nextColor(),
                                                    CGRect(0, 0, 196, 70), [](double) {});
                s->setSliderStyle(pair ? SXSliderStyle::roundIndicator : SXSliderStyle::tabIndicator);
                s->setShowsValueBubble(i == 1);
                s->setFontSize(16);
                return s;
            }, 2));
        stepper = std::make_shared<SXStepper>("Octave", 3, 0, 8, 1, CGRect(0, 0, 400, 80), true, [](double) {});
        live->addView(stepper);
        coarseFine = std::make_shared<SXCoarseFineSlider>(CGRect(0, 0, 400, 160));
        coarseFine->setName("Tune");
        coarseFine->reset(0.5);
        live->addView(coarseFine);
        keyboard = std::make_shared<SXKeyboardView>(400, 84, 4, 2, true);
        live->addView(keyboard);
        std::vector<float> sine(256), saw(256);
        for (size_t i = 0; i < sine.size(); ++i) {
            sine[i] = float(std::sin(2 * M_PI * double(i) / 256));
            saw[i] = float(2.0 * double(i) / 256 - 1);
        }
        std::vector<std::shared_ptr<UIView>> tables;
        live->addView(row(100, tables, [&](int i) {
            return std::make_shared<SXTableView>(SXTable::make(i ? saw : sine, 0), CGRect(0, 0, 196, 100));
        }, 2));
        telephone = std::make_shared<SXTelephoneView>(CGRect(0, 0, 440, 782), [](const auto&, const auto&) {});
        live->addView(telephone);

        // The compound controls leave their labels' colour to the program.
        const UIColor text = SXStylist::sharedInstance().fontColor();
        for (const auto& label : {stepper->label(), stepper->valueLabel(), coarseFine->nameLabel(),
                                  coarseFine->valueLabel(), coarseFine->coarseStepper()->label(),
                                  coarseFine->fineStepper()->label()})
            label->setTextColor(text);
        live->stackView()->setBackgroundColor(SXStylist::sharedInstance().bgColor());
        window->setRootViewController(live);
        window->layoutIfNeeded();
    }

    // A point of a view in the window.
    static CGPoint at(const UIView& view, CGPoint p) { return view.convert(p, nullptr); }
    static CGPoint centre(const UIView& view) { return at(view, {view.bounds().midX(), view.bounds().midY()}); }

    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect(0, 0, width, height));
    std::shared_ptr<SonorixUI::SXLiveViewController> live = std::make_shared<SonorixUI::SXLiveViewController>();
    std::vector<std::shared_ptr<SonorixUI::SXButton>> buttons;
    std::vector<std::shared_ptr<SonorixUI::SXSlider>> sliders;
    std::shared_ptr<SonorixUI::SXStepper> stepper;
    std::shared_ptr<SonorixUI::SXCoarseFineSlider> coarseFine;
    std::shared_ptr<SonorixUI::SXKeyboardView> keyboard;
    std::shared_ptr<SonorixUI::SXTelephoneView> telephone;

private:
    // A row of `count` views made by `make`, each also kept in `into`.
    template <typename View, typename Make>
    static std::shared_ptr<UIStackView> row(CGFloat rowHeight, std::vector<std::shared_ptr<View>>& into, Make make,
                                            int count = 4) {
        auto stack = std::make_shared<UIStackView>(CGRect(0, 0, 400, rowHeight));
        stack->setDistribution(UIStackView::Distribution::fillEqually);
        stack->setSpacing(8);
        for (int i = 0; i < count; ++i) {
            auto view = make(i);
            into.push_back(view);
            stack->addArrangedSubview(view);
        }
        return stack;
    }
};
