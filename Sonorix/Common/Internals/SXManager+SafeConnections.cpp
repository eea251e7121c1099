/*
 * Wires nodes into the shared engine so that connections can also be made while it is running. The
 * two connect overloads that do the work attach the nodes first, then give mixers temporary
 * sampler inputs where needed, make the real connection, and finally disconnect the source mixer's
 * temporary input. The same code walks the finished graph backwards from the output node to log
 * it, and passes offline rendering on to the engine extensions, with one variant that turns
 * exceptions into a result.
 */
#include "SXManager.h"

#include "AVAudioEngine+Extensions.h"
#include "AVAudioEngine.h"
#include "AVAudioMixerNode.h"
#include "AVAudioUnit.h"
#include "SXLog.h"
#include "SXSettings.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Null entries are skipped, and a node that already has an engine is left there, even if that
// engine is not the current one.
void attachUnattachedNodes(const std::vector<std::shared_ptr<AVAudioNode>>& nodes) {
    for (auto& node : nodes)
        if (node && !node->engine()) SXManager::engine()->attach(node);
}

// While running, a mixer with no input at all gets a silent temporary input for the moment of the
// connection. The unit stays attached afterwards.
std::shared_ptr<AVAudioNode> makeTemporaryMixerInput(const std::shared_ptr<AVAudioNode>& source) {
    auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(source);
    auto engine = SXManager::engine();
    // A null result tells the caller that there is nothing to disconnect afterwards.
    if (!mixer || !engine->isRunning()) return nullptr;
    // One connected input on whichever bus is enough to do without the temporary unit.
    for (AVAudioNodeBus bus = 0; bus < mixer->numberOfInputs(); ++bus)
        if (engine->inputConnectionPoint(mixer, bus)) return nullptr;
    std::shared_ptr<AVAudioNode> unit = AVAudioUnitSampler::make();
    engine->attach(unit);
    engine->connect(unit, mixer, SXSettings::audioFormat());
    return unit;
}

// While running, a destination mixer gets the input buses a point names but it lacks, by feeding it
// temporary inputs until it reports them. Each round takes a further free bus, so once buses 0 ... bus
// are all taken an honest mixer reports them; the loop ends there, or at a round that neither grows the
// count nor takes a further bus, even for a mixer that never reports more buses.
void makeMissingMixerBuses(const std::vector<AVAudioConnectionPoint>& points) {
    auto engine = SXManager::engine();
    if (!engine->isRunning()) return;
    for (auto& point : points) {
        auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(point.node());
        if (!mixer || point.bus() < mixer->numberOfInputs()) continue;
        std::vector<std::shared_ptr<AVAudioNode>> units;
        // Asking for bus 2 of a mixer that reports 1 input goes on until it reports 3. The size
        // test allows units.size() values 0, 1 and 2, so at most three units are made.
        while (point.bus() >= mixer->numberOfInputs() && units.size() <= point.bus()) {
            const auto inputsBefore = mixer->numberOfInputs();
            const auto nextBefore = mixer->nextAvailableInputBus();
            std::shared_ptr<AVAudioNode> unit = AVAudioUnitSampler::make();
            // This goes back through the safe connect, which attaches the new unit. It does not
            // recurse further, because a sampler is not a mixer and so gets no temporary input
            // itself.
            SXManager::connect(unit, mixer, 0, nextBefore, SXSettings::audioFormat());
            units.push_back(unit);
            if (mixer->numberOfInputs() <= inputsBefore && mixer->nextAvailableInputBus() <= nextBefore) break;
        }
        // The units stay connected until the loop is over, since a bus freed earlier could be
        // offered again as the next available one.
        for (auto& unit : units) engine->disconnectNodeOutput(unit);
    }
}

// Prefers the audio unit's own name; a node that is not an audio unit, or whose unit has no name,
// falls back to its description.
std::string nodeName(const std::shared_ptr<AVAudioNode>& node) {
    if (auto unit = std::dynamic_pointer_cast<AVAudioUnit>(node))
        if (auto name = unit->auAudioUnit()->audioUnitName()) return *name;
    return node->description();
}

// Cuts the leading part off a format's description: "<A:  2 ch>" becomes "<2 ch>". Text after a
// second separator is dropped too, and a description without the separator is returned whole.
std::string formatSummary(const std::shared_ptr<AVAudioNode>& node) {
    const std::string text = node->outputFormat(0).description();
    const std::string separator = ":  ";
    auto first = text.find(separator);
    if (first == std::string::npos) return text;
    auto start = first + separator.size();
    auto next = text.find(separator, start);
    return "<" + text.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

// Hashes by address, so two nodes count as the same only when they are the same object.
struct NodeHash {
    std::size_t operator()(const std::shared_ptr<AVAudioNode>& node) const {
        return std::hash<AVAudioNode*>()(node.get());
    }
};

// Depth-first walk from the output node towards the sources, using a stack instead of recursion.
// Nodes that do not lead to the output are not found.
std::vector<std::shared_ptr<AVAudioNode>> collectGraphNodes() {
    std::unordered_set<std::shared_ptr<AVAudioNode>, NodeHash> seen;
    std::vector<std::shared_ptr<AVAudioNode>> pending{SXManager::engine()->outputNode()};
    while (!pending.empty()) {
        auto node = pending.back();
        pending.pop_back();
        // A node that feeds several others is expanded once, which also ends the walk if the graph
        // has a cycle.
        if (!seen.insert(node).second) continue;
        auto engine = node->engine();
        if (!engine) continue;
        for (AVAudioNodeBus bus = 0; bus < node->numberOfInputs(); ++bus)
            if (auto point = engine->inputConnectionPoint(node, bus))
                if (auto source = point->node()) pending.push_back(source);
    }
    // The order is that of the hash set, so a node's index has meaning only within this one
    // returned vector.
    return {seen.begin(), seen.end()};
}

std::size_t connectionLabelWidth(const std::vector<std::shared_ptr<AVAudioNode>>& nodes) {
    std::size_t width = 0;
    // The node count has at least as many digits as the largest index, so it serves as the widest
    // number: with 12 nodes, "(12]" is as wide as "(11]".
    const std::string count = std::to_string(nodes.size());
    for (auto& node : nodes) width = std::max(width, ("(" + count + "]" + nodeName(node)).size());
    return width;
}

}  // namespace

void SXManager::connect(const std::shared_ptr<AVAudioNode>& node1, const std::shared_ptr<AVAudioNode>& node2,
                        const std::optional<AVAudioFormat>& format) {
    connect(node1, node2, 0, 0, format);
}

void SXManager::connect(const std::shared_ptr<AVAudioNode>& node1, const std::shared_ptr<AVAudioNode>& node2,
                        AVAudioNodeBus fromBus, AVAudioNodeBus toBus, const std::optional<AVAudioFormat>& format) {
    // Attaching comes first because the engine connects only nodes that are attached to it.
    attachUnattachedNodes({node1, node2});
    auto temporary = makeTemporaryMixerInput(node1);
    engine()->connect(node1, node2, fromBus, toBus, format);
    // Safe to drop now that the real connection is in place; the mixer was without input only
    // before it.
    if (temporary) engine()->disconnectNodeOutput(temporary);
}

void SXManager::connect(const std::shared_ptr<AVAudioNode>& sourceNode,
                        const std::vector<AVAudioConnectionPoint>& destNodes, AVAudioNodeBus fromBus,
                        const std::optional<AVAudioFormat>& format) {
    std::vector<AVAudioConnectionPoint> points;
    std::vector<std::shared_ptr<AVAudioNode>> nodes{sourceNode};
    // Points whose node is gone or was never set are left out of both lists, so the later steps
    // see only real destinations.
    for (auto& point : destNodes)
        if (auto node = point.node()) {
            points.push_back(point);
            nodes.push_back(node);
        }
    attachUnattachedNodes(nodes);
    auto temporary = makeTemporaryMixerInput(sourceNode);
    // Needs the destinations attached, and must come before the connection that names those buses.
    makeMissingMixerBuses(points);
    engine()->connect(sourceNode, points, fromBus, format);
    if (temporary) engine()->disconnectNodeOutput(temporary);
}

void SXManager::detach(const std::vector<std::shared_ptr<AVAudioNode>>& nodes) {
    // From the engine each node belongs to, which may be one the manager has since replaced.
    for (auto& node : nodes)
        if (auto owner = node ? node->engine() : nullptr) owner->detach(node);
}

void SXManager::printConnections() {
    const auto nodes = collectGraphNodes();
    const auto width = connectionLabelWidth(nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        auto engine = node->engine();
        // A node that is no longer attached has no connections to ask for.
        if (!engine) continue;
        std::string label = "(" + std::to_string(i) + "]" + nodeName(node);
        // Padding to the common width lines up the format column across all lines.
        if (label.size() < width) label.append(width - label.size(), ' ');
        const std::string format = formatSummary(node);
        for (auto& point : engine->outputConnectionPoints(node, 0)) {
            auto target = point.node();
            auto found = std::find(nodes.begin(), nodes.end(), target);
            // A destination outside the collected nodes has no index to print, so that connection
            // is left out.
            if (!target || found == nodes.end()) continue;
            const auto j = std::size_t(found - nodes.begin());
            const std::string line = label + " " + format + " -> (" + std::to_string(j) + "]" + nodeName(target) +
                                     ") bus: " + std::to_string(point.bus());
            SXLogAt(__FILE__, "printConnections()", __LINE__, SXSettings::general(), OSLogType::info, line);
        }
    }
}

void SXManager::renderToFile(AVAudioFile& file, AVAudioFrameCount maximumFrameCount, double duration,
                             const std::function<void()>& prerender, const std::function<void(double)>& progress) {
    AVAudioEngineExtensions::renderToFile(*engine(), file, maximumFrameCount, duration, prerender, progress);
}

bool SXManager::renderToFile(AVAudioFile& file, AVAudioFrameCount maximumFrameCount, double duration,
                             std::optional<NSError>* error, const std::function<void()>& prerender,
                             const std::function<void(double)>& progress) {
    // NSError is passed on as it is; other standard exceptions are wrapped with code 1 and their
    // what() text. Exceptions of other types still leave this function, and on success an error
    // stored earlier stays untouched.
    try {
        renderToFile(file, maximumFrameCount, duration, prerender, progress);
        return true;
    } catch (const NSError& e) {
        if (error) error->emplace(e);
    } catch (const std::exception& e) {
        if (error) error->emplace(AVAudioEngineExtensions::ErrorDomain, 1,
                                  LocalizedError::UserInfo{{NSLocalizedDescriptionKey, std::string(e.what())}});
    }
    return false;
}
