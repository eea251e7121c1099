#pragma once

#include "CoreMIDI.h"
#include "EndpointInfo.h"
#include "SXMIDIEvent.h"
#include "SXMIDIListener.h"
#include "SXMIDISysExGatherer.h"
#include "SXMIDITransformer.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The framework's MIDI hub: the MIDI client, one input port per opened source, the output port, the hub's
// virtual endpoints, the endpoints in use, and the ordered listeners and transformers of incoming MIDI.
// A process has one, SXMIDI::shared() (the engine owner's `midi`). Fields are guarded; readers on the
// delivery thread work on snapshots, so changes take effect with the next packet or event.
class SXMIDI : public std::enable_shared_from_this<SXMIDI> {
public:
    static std::shared_ptr<SXMIDI> shared();
    // A hub of its own; only the shared one should exist outside tests.
    static std::shared_ptr<SXMIDI> make();
    ~SXMIDI();

    const std::string clientName = "MIDI Client";
    const std::string inputPortName = "MIDI In Port";

    MIDIClientRef client() const;
    void setClient(MIDIClientRef client);
    std::map<MIDIUniqueID, MIDIPortRef> inputPorts() const;
    MIDIEndpointRef virtualInput() const;
    MIDIPortRef outputPort() const;
    MIDIEndpointRef virtualOutput() const;
    std::string outputPortName() const;
    void setOutputPortName(std::string name);
    std::map<MIDIUniqueID, MIDIEndpointRef> endpoints() const;
    std::vector<std::shared_ptr<SXMIDIListener>> listeners() const;
    std::vector<std::shared_ptr<SXMIDITransformer>> transformers() const;

    MIDINetworkConnectionPolicy networkConnectionPolicy() const;
    void setNetworkConnectionPolicy(MIDINetworkConnectionPolicy policy);

    // SysEx state of direct packet reading (SXMIDIEvent from a packet). Input ports, the virtual
    // destination and instrument destinations gather per source, with gatherers of their own.
    bool isReceivingSysEx() const { return sysEx_.isReceiving(); }
    std::vector<uint8_t> incomingSysEx() const { return sysEx_.bytes(); }
    void startReceivingSysEx(std::vector<uint8_t> bytes) { sysEx_.start(std::move(bytes)); }
    void stopReceivingSysEx() { sysEx_.stop(); }
    SXMIDISysExGatherer& sysExGatherer() { return sysEx_; }

    // Sources.
    std::vector<MIDIUniqueID> inputUIDs() const;
    std::vector<std::string> inputNames() const;
    std::optional<std::string> inputName(MIDIUniqueID uid) const;
    MIDIUniqueID uidForInputAtIndex(std::size_t index) const;

    // Inputs; unique ID 0 means every source.
    void openInput(MIDIUniqueID uid);
    void openInput(const std::string& name);
    void openInputAtIndex(std::size_t index);
    void closeInput(MIDIUniqueID uid);
    void closeInput(const std::string& name);
    void closeInputAtIndex(std::size_t index);
    void closeInput();
    void closeAllInputs();

    void addListener(std::shared_ptr<SXMIDIListener> listener);
    void removeListener(const std::shared_ptr<SXMIDIListener>& listener);
    void clearListeners();
    void addTransformer(std::shared_ptr<SXMIDITransformer> transformer);
    void removeTransformer(const std::shared_ptr<SXMIDITransformer>& transformer);
    void clearTransformers();

    // Hands one event to every listener, in order.
    void handleMIDIMessage(const SXMIDIEvent& event, MIDIUniqueID fromInput);

    // Virtual endpoints (unique IDs 2000000 and 2000001; named `name` or the client's name).
    void createVirtualPorts(std::optional<MIDIUniqueID> uniqueID = std::nullopt,
                            std::optional<std::string> name = std::nullopt);
    void createVirtualInputPort(MIDIUniqueID uniqueID, std::optional<std::string> name = std::nullopt);
    void createVirtualOutputPort(MIDIUniqueID uniqueID, std::optional<std::string> name = std::nullopt);
    bool destroyVirtualInputPort();
    bool destroyVirtualOutputPort();
    void destroyVirtualPorts();

    // Destinations.
    std::vector<MIDIUniqueID> destinationUIDs() const;
    std::vector<std::string> destinationNames() const;
    std::string destinationName(MIDIUniqueID uid) const;  // "Unknown" when none has it
    MIDIUniqueID uidForDestinationAtIndex(std::size_t index) const;

    // Outputs; unique ID 0 means every destination.
    void openOutput(MIDIUniqueID uid);
    void openOutput();
    void openOutput(const std::string& name);
    void openOutputAtIndex(std::size_t index);
    void closeOutput(MIDIUniqueID uid);
    void closeOutput(const std::string& name);
    void closeOutputAtIndex(std::size_t index);
    void clearEndpoints();

    // Sending, to every recorded endpoint and the virtual source; failures are logged.
    void sendMessage(const std::vector<uint8_t>& data, MIDITimeStamp offset = 0);
    void sendEvent(const SXMIDIEvent& event);
    void sendNoteOnMessage(uint8_t noteNumber, uint8_t velocity, uint8_t channel = 0);
    void sendNoteOffMessage(uint8_t noteNumber, uint8_t velocity, uint8_t channel = 0);
    void sendControllerMessage(uint8_t control, uint8_t value, uint8_t channel = 0);
    void sendPitchBendMessage(uint16_t value, uint8_t channel = 0);
    void sendNoteOnMessageWithTime(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp time);
    void sendNoteOffMessageWithTime(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp time);
    void sendMessageWithTime(const std::vector<uint8_t>& data, MIDITimeStamp time);

    // Descriptions of every destination and every source, in the platform's order.
    std::vector<EndpointInfo> destinationInfos() const;
    std::vector<EndpointInfo> inputInfos() const;

private:
    SXMIDI() = default;
    void initialize();
    void notify(const MIDINotification* message);
    void receiveFromInput(const MIDIPacketList* list, MIDIUniqueID uid, SXMIDISysExGatherer& gatherer);
    void sendPacketList(const MIDIPacketList* list);

    mutable std::mutex mutex_;
    MIDIClientRef client_ = 0;
    std::map<MIDIUniqueID, MIDIPortRef> inputPorts_;
    MIDIEndpointRef virtualInput_ = 0;
    MIDIPortRef outputPort_ = 0;
    MIDIEndpointRef virtualOutput_ = 0;
    std::string outputPortName_ = "MIDI Out Port";
    std::map<MIDIUniqueID, MIDIEndpointRef> endpoints_;
    std::vector<std::shared_ptr<SXMIDIListener>> listeners_;
    std::vector<std::shared_ptr<SXMIDITransformer>> transformers_;
    MIDINetworkConnectionPolicy networkConnectionPolicy_ = MIDINetworkConnectionPolicy_HostsInContactList;
    SXMIDISysExGatherer sysEx_;
};
