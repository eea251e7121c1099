#pragma once

#include "AVAudioConnectionPoint.h"
#include "AVAudioFormat.h"

#include <concepts>
#include <memory>
#include <optional>
#include <vector>

class AVAudioNode;
class SXInput;
class SXInputConnection;

// Something with an audio output: the output bus 0 of `outputNode()`. The `connect` forms add to the
// output's connections (an output fans out to every input it is connected to); only the `setOutput`
// forms replace them. Every connection goes through the engine manager's safe connections, which
// attach whatever is not attached yet.
class SXOutput : public std::enable_shared_from_this<SXOutput> {
public:
    virtual ~SXOutput() = default;

    virtual std::shared_ptr<AVAudioNode> outputNode() const = 0;

    // The connections now leaving output bus 0 (none when the node belongs to no engine).
    std::vector<AVAudioConnectionPoint> connectionPoints() const;
    // Makes exactly these the output's connections, with the framework's audio format.
    void setConnectionPoints(const std::vector<AVAudioConnectionPoint>& points);

    // Adds a connection to the input's next free bus; returns the input.
    std::shared_ptr<SXInput> connect(const std::shared_ptr<SXInput>& to);
    std::shared_ptr<SXInput> connect(const std::shared_ptr<SXInput>& to, int bus);
    std::shared_ptr<SXInput> connect(const std::shared_ptr<SXInputConnection>& to);
    // Every input's bus is chosen before anything is connected, so one mixer named twice gets one bus.
    std::vector<std::shared_ptr<SXInput>> connect(const std::vector<std::shared_ptr<SXInput>>& to);
    std::vector<std::shared_ptr<SXInput>> connect(const std::vector<std::shared_ptr<SXInputConnection>>& toInputs);
    void connect(const AVAudioConnectionPoint& to);

    void disconnectOutput();
    // Keeps every connection but those to the input's `inputNode`.
    void disconnectOutput(const std::shared_ptr<SXInput>& from);

    // Replacing forms: the output's connections become the given ones.
    std::shared_ptr<SXInput> setOutput(const std::shared_ptr<SXInput>& to);
    std::shared_ptr<SXInput> setOutput(const std::shared_ptr<SXInput>& to, int bus,
                                       const std::optional<AVAudioFormat>& format);
    std::vector<std::shared_ptr<SXInput>> setOutput(const std::vector<std::shared_ptr<SXInput>>& to,
                                                    const std::optional<AVAudioFormat>& format);
    void setOutput(const std::vector<AVAudioConnectionPoint>& to, const std::optional<AVAudioFormat>& format);
    std::vector<std::shared_ptr<SXInput>> setOutput(const std::vector<std::shared_ptr<SXInputConnection>>& toInputs);
    std::vector<std::shared_ptr<SXInput>> setOutput(const std::vector<std::shared_ptr<SXInputConnection>>& toInputs,
                                                    const std::optional<AVAudioFormat>& format);
    void setOutput(const AVAudioConnectionPoint& to);
    void setOutput(const AVAudioConnectionPoint& to, const std::optional<AVAudioFormat>& format);

private:
    std::vector<std::shared_ptr<SXInput>> appendConnections(
        const std::vector<std::shared_ptr<SXInputConnection>>& connections);
};
