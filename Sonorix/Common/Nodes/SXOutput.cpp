/*
 * Treats an output's connections as one list that is read, changed and written back whole. The
 * connect forms append to the list just read, disconnecting from one input filters it, and the
 * setOutput forms skip the reading, so the old connections drop out. Each of these writes ends in
 * SXManager::connect from output bus 0.
 */
#include "SXOutput.h"

#include "AVAudioEngine.h"
#include "SXInput.h"
#include "SXInputConnection.h"
#include "SXManager.h"
#include "SXSettings.h"

std::vector<AVAudioConnectionPoint> SXOutput::connectionPoints() const {
    auto node = outputNode();
    auto engine = node ? node->engine() : nullptr;
    // For a node outside an engine connect starts from an empty list, so the added point becomes
    // the only one.
    if (!engine) return {};
    return engine->outputConnectionPoints(node, 0);
}

void SXOutput::setConnectionPoints(const std::vector<AVAudioConnectionPoint>& points) {
    SXManager::connect(outputNode(), points, 0, SXSettings::audioFormat());
}

std::shared_ptr<SXInput> SXOutput::connect(const std::shared_ptr<SXInput>& to) {
    // The bus is looked up, not reserved: if a mixer's next free bus is 2, this becomes
    // connect(to, 2).
    return connect(to, to->nextInput()->bus());
}

std::shared_ptr<SXInput> SXOutput::connect(const std::shared_ptr<SXInput>& to, int bus) {
    // The present points must be read first because the write replaces them all: with two
    // connections standing, three are written back.
    auto points = connectionPoints();
    points.emplace_back(to->inputNode(), AVAudioNodeBus(bus));
    setConnectionPoints(points);
    return to;
}

std::shared_ptr<SXInput> SXOutput::connect(const std::shared_ptr<SXInputConnection>& to) {
    return connect(to->node(), to->bus());
}

std::vector<std::shared_ptr<SXInput>> SXOutput::connect(const std::vector<std::shared_ptr<SXInput>>& to) {
    std::vector<std::shared_ptr<SXInputConnection>> connections;
    connections.reserve(to.size());
    for (auto& input : to) connections.push_back(input->nextInput());
    appendConnections(connections);
    return to;
}

std::vector<std::shared_ptr<SXInput>> SXOutput::connect(
    const std::vector<std::shared_ptr<SXInputConnection>>& toInputs) {
    return appendConnections(toInputs);
}

void SXOutput::connect(const AVAudioConnectionPoint& to) {
    auto points = connectionPoints();
    points.push_back(to);
    setConnectionPoints(points);
}

// Collects the new points, then adds them behind the present ones in a single write. The inputs
// are returned in the order of the connections, and an empty list writes the present points back
// as they were.
std::vector<std::shared_ptr<SXInput>> SXOutput::appendConnections(
    const std::vector<std::shared_ptr<SXInputConnection>>& connections) {
    std::vector<AVAudioConnectionPoint> added;
    std::vector<std::shared_ptr<SXInput>> nodes;
    for (auto& connection : connections) {
        added.push_back(connection->avConnection());
        nodes.push_back(connection->node());
    }
    auto points = connectionPoints();
    points.insert(points.end(), added.begin(), added.end());
    setConnectionPoints(points);
    return nodes;
}

void SXOutput::disconnectOutput() { SXManager::engine()->disconnectNodeOutput(outputNode()); }

void SXOutput::disconnectOutput(const std::shared_ptr<SXInput>& from) {
    auto target = from->inputNode();
    std::vector<AVAudioConnectionPoint> kept;
    for (auto& point : connectionPoints()) {
        auto node = point.node();
        // Matches by node, whatever the bus: an output feeding buses 0 and 3 of one mixer loses
        // both. The null test matters when the target is null too, as a point without a node would
        // otherwise equal it and be dropped.
        if (!node || node != target) kept.push_back(point);
    }
    setConnectionPoints(kept);
}

std::shared_ptr<SXInput> SXOutput::setOutput(const std::shared_ptr<SXInput>& to) {
    // The bus is chosen while the old connections still stand, so an output already on bus 0 of a
    // mixer whose bus 1 is free moves to bus 1.
    return setOutput(to, to->nextInput()->bus(), SXSettings::audioFormat());
}

std::shared_ptr<SXInput> SXOutput::setOutput(const std::shared_ptr<SXInput>& to, int bus,
                                             const std::optional<AVAudioFormat>& format) {
    SXManager::connect(outputNode(), to->inputNode(), 0, AVAudioNodeBus(bus), format);
    return to;
}

std::vector<std::shared_ptr<SXInput>> SXOutput::setOutput(const std::vector<std::shared_ptr<SXInput>>& to,
                                                          const std::optional<AVAudioFormat>& format) {
    std::vector<AVAudioConnectionPoint> points;
    // Nothing is connected inside this loop, so a mixer listed twice offers the same bus both
    // times.
    for (auto& input : to) points.push_back(input->nextInput()->avConnection());
    setOutput(points, format);
    return to;
}

void SXOutput::setOutput(const std::vector<AVAudioConnectionPoint>& to, const std::optional<AVAudioFormat>& format) {
    // The points are the complete new set; both list forms and the single point form end here.
    SXManager::connect(outputNode(), to, 0, format);
}

std::vector<std::shared_ptr<SXInput>> SXOutput::setOutput(
    const std::vector<std::shared_ptr<SXInputConnection>>& toInputs) {
    return setOutput(toInputs, SXSettings::audioFormat());
}

std::vector<std::shared_ptr<SXInput>> SXOutput::setOutput(
    const std::vector<std::shared_ptr<SXInputConnection>>& toInputs, const std::optional<AVAudioFormat>& format) {
    std::vector<AVAudioConnectionPoint> points;
    std::vector<std::shared_ptr<SXInput>> nodes;
    for (auto& connection : toInputs) {
        points.push_back(connection->avConnection());
        nodes.push_back(connection->node());
    }
    setOutput(points, format);
    return nodes;
}

void SXOutput::setOutput(const AVAudioConnectionPoint& to) { setOutput(to, SXSettings::audioFormat()); }

void SXOutput::setOutput(const AVAudioConnectionPoint& to, const std::optional<AVAudioFormat>& format) {
    setOutput(std::vector<AVAudioConnectionPoint>{to}, format);
}
