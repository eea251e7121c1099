/*
 * Wraps the offline render unit as a node of the audio graph. make() registers the unit, asks for
 * an instance and returns the node; instantiated() then fills in the unit and connects the input.
 * Until that has succeeded internalAU_ is null: the enabled switch does nothing and both render
 * calls throw. Errors the unit reports through its out-parameter are turned into exceptions here.
 */
#include "SXOfflineRenderNode.h"

#include "AudioComponentDescriptions.h"
#include "OSStatusError.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXSettings.h"

namespace {

void logFromInit(const std::string& text) {
    // The function name is fixed, so messages from instantiated() appear under the initialiser.
    SXLogAt(__FILE__, "init(_:)", __LINE__, SXSettings::general(), OSLogType::info, text);
}

std::string describe(std::exception_ptr error) {
    // Rethrowing is the way to look inside an exception_ptr. Handlers are tried in order, so a
    // localised text is preferred to what().
    try {
        std::rethrow_exception(error);
    } catch (const LocalizedError& e) {
        return e.localizedDescription();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// The unit's error, or a plain one when it gave none.
NSError failure(std::optional<NSError>& error) {
    return error ? *error : NSError(SXOfflineRenderAudioUnit::ErrorDomain, 1);
}

}  // namespace

AudioComponentDescription SXOfflineRenderNode::ComponentDescription() { return AUDescription::effect("mnrn"); }

std::shared_ptr<SXOfflineRenderNode> SXOfflineRenderNode::make(const std::shared_ptr<SXNode>& input) {
    // Comes first, as instantiate() is given only the description to find the unit by.
    registerComponent<SXOfflineRenderNode>();
    auto node = std::make_shared<SXOfflineRenderNode>();
    // The completion holds the node weakly, so a pending instantiation does not keep alive a node
    // its owner has dropped.
    std::weak_ptr<SXOfflineRenderNode> weakNode = node;
    AVAudioUnit::instantiate(ComponentDescription(), 0,
                             [weakNode, input](std::shared_ptr<AVAudioUnit> unit, std::exception_ptr error) {
                                 instantiated(weakNode, input, unit, error);
                             });
    return node;
}

void SXOfflineRenderNode::instantiated(const std::weak_ptr<SXOfflineRenderNode>& weakNode,
                                       const std::shared_ptr<SXNode>& input, const std::shared_ptr<AVAudioUnit>& unit,
                                       std::exception_ptr error) {
    auto self = weakNode.lock();
    if (!self) {
        logFromInit("Error: self is nil");
        return;
    }
    if (error) {
        logFromInit("Error creating AVAudioUnit: " + describe(error));
        return;
    }
    if (!unit) {
        logFromInit("Error: AVAudioUnit is nil");
        return;
    }
    self->setAvAudioUnit(unit);
    self->setAvAudioNode(unit);
    // Null when the unit is of another type; the node then behaves as one without a unit.
    self->internalAU_ = std::dynamic_pointer_cast<SXOfflineRenderAudioUnit>(unit->auAudioUnit());
    // Connected last, when the node already has its unit and its audio node.
    if (input) input->connect(self->nextInput());
}

bool SXOfflineRenderNode::internalRenderEnabled() const {
    return internalAU_ && internalAU_->internalRenderEnabled();
}

void SXOfflineRenderNode::setInternalRenderEnabled(bool enabled) {
    if (internalAU_) internalAU_->setInternalRenderEnabled(enabled);
}

void SXOfflineRenderNode::renderToURL(const URL& url, double duration, const std::optional<nlohmann::json>& settings) {
    if (!internalAU_) throw OSStatusError(kAudioUnitErr_Uninitialized, "The offline render node has no unit");
    std::optional<NSError> error;
    if (!internalAU_->renderToFile(url, duration, settings, &error)) throw failure(error);
}

std::shared_ptr<AVAudioPCMBuffer> SXOfflineRenderNode::renderToBuffer(double duration) {
    if (!internalAU_) throw OSStatusError(kAudioUnitErr_Uninitialized, "The offline render node has no unit");
    std::optional<NSError> error;
    auto buffer = internalAU_->renderToBuffer(duration, &error);
    if (!buffer) throw failure(error);
    return buffer;
}
