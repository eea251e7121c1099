#pragma once

// A small LV2 host on lilv for the wrapper's tests: one world with one bundle loaded (the test instrument's
// unless told otherwise) and a URID map, instances with their ports connected to buffers of the test's own, and
// an instance's X11 interface as a host embeds it.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include "BuildTreePaths.h"
#include "WaitFor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr const char* kTestSynthURI = "urn:subhowl:test:synth";

class LV2TestHost {
public:
    // `bundlePath` none: every bundle of the LV2 path, as a host finds them when it starts.
    explicit LV2TestHost(const char* bundlePath = SX_TEST_SYNTH_BUNDLE, const char* pluginURI = kTestSynthURI)
        : world_(lilv_world_new()), pluginURI_(pluginURI) {
        if (bundlePath) {
            LilvNode* bundle = lilv_new_file_uri(world_, nullptr, bundlePath);
            lilv_world_load_bundle(world_, bundle);
            lilv_node_free(bundle);
        } else {
            lilv_world_load_all(world_);
        }
        LilvNode* uri = lilv_new_uri(world_, pluginURI);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
        lilv_node_free(uri);
        map_ = {this, [](LV2_URID_Map_Handle h, const char* u) { return static_cast<LV2TestHost*>(h)->map(u); }};
        unmap_ = {this, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<LV2TestHost*>(h)->unmap(id); }};
        mapFeature_ = {LV2_URID__map, &map_};
        unmapFeature_ = {LV2_URID__unmap, &unmap_};
        options_[0] = {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                       map(LV2_ATOM__Int), &maxBlock_};
        options_[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        optionsFeature_ = {LV2_OPTIONS__options, options_};
        features_ = {&mapFeature_, &unmapFeature_, &optionsFeature_, nullptr};
    }
    ~LV2TestHost() { lilv_world_free(world_); }
    LV2TestHost(const LV2TestHost&) = delete;
    LV2TestHost& operator=(const LV2TestHost&) = delete;

    LilvWorld* world() const { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }
    const std::string& pluginURI() const { return pluginURI_; }
    const LV2_Feature* const* features() const { return features_.data(); }
    LV2_URID_Map* uridMap() { return &map_; }
    LV2_URID_Unmap* uridUnmap() { return &unmap_; }

    LV2_URID map(const char* uri) {
        std::lock_guard lock(mutex_);
        auto [it, added] = ids_.emplace(uri, LV2_URID(ids_.size() + 1));
        if (added) uris_.push_back(it->first);
        return it->second;
    }
    const char* unmap(LV2_URID id) {
        std::lock_guard lock(mutex_);
        return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
    }

    // The presets the world lists for the plug-in, loaded as states, in the order of their URIs.
    std::vector<LilvState*> presets() {
        std::vector<LilvState*> states;
        LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
        LilvNodes* related = lilv_plugin_get_related(plugin_, presetClass);
        std::vector<std::string> uris;
        LILV_FOREACH (nodes, i, related) uris.push_back(lilv_node_as_uri(lilv_nodes_get(related, i)));
        std::sort(uris.begin(), uris.end());
        for (const auto& text : uris) {
            LilvNode* node = lilv_new_uri(world_, text.c_str());
            lilv_world_load_resource(world_, node);
            states.push_back(lilv_state_new_from_world(world_, &map_, node));
            lilv_node_free(node);
        }
        lilv_nodes_free(related);
        lilv_node_free(presetClass);
        return states;
    }

    // A state as the Turtle text a host would store, for comparing two states byte for byte.
    std::string stateText(const LilvState* state) {
        char* text = lilv_state_to_string(world_, &map_, &unmap_, state, "urn:test:state", nullptr);
        std::string copy = text ? text : "";
        lilv_free(text);
        return copy;
    }

private:
    LilvWorld* world_;
    std::string pluginURI_;
    const LilvPlugin* plugin_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    int32_t maxBlock_ = 4096;
    LV2_Options_Option options_[2]{};
    LV2_Feature mapFeature_{}, unmapFeature_{}, optionsFeature_{};
    std::vector<const LV2_Feature*> features_;
};

// One instance of the test bundle's plug-in, activated, with its ports on buffers of its own.
class LV2TestInstance {
public:
    static constexpr uint32_t kMaxBlock = 16384;

    LV2TestInstance(LV2TestHost& host, double sampleRate) : host_(host), sampleRate_(sampleRate) {
        instance_ = lilv_plugin_instantiate(host.plugin(), sampleRate, host.features());
        if (!instance_) return;
        midiEvent_ = host.map(LV2_MIDI__MidiEvent);
        sequence_ = host.map(LV2_ATOM__Sequence);
        const uint32_t ports = lilv_plugin_get_num_ports(host.plugin());
        controls_.assign(ports, 0.0f);
        std::vector<float> defaults(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(host.plugin(), nullptr, nullptr, defaults.data());
        for (uint32_t p = 3; p < ports; ++p) controls_[p] = defaults[p];
        left_.assign(kMaxBlock, 0.0f);
        right_.assign(kMaxBlock, 0.0f);
        midi_.assign(kMidiBytes / sizeof(uint64_t), 0);
        clearMIDI();
        lilv_instance_connect_port(instance_, 0, midi_.data());
        lilv_instance_connect_port(instance_, 1, left_.data());
        lilv_instance_connect_port(instance_, 2, right_.data());
        for (uint32_t p = 3; p < ports; ++p) lilv_instance_connect_port(instance_, p, &controls_[p]);
        lilv_instance_activate(instance_);
    }
    ~LV2TestInstance() {
        if (!instance_) return;
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    LV2TestInstance(const LV2TestInstance&) = delete;
    LV2TestInstance& operator=(const LV2TestInstance&) = delete;

    bool valid() const { return instance_ != nullptr; }
    LilvInstance* instance() const { return instance_; }
    double sampleRate() const { return sampleRate_; }

    uint32_t portIndex(const char* symbol) const {
        LilvNode* node = lilv_new_string(host_.world(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(host_.plugin(), node);
        lilv_node_free(node);
        if (!port) throw std::out_of_range(symbol);
        return lilv_port_get_index(host_.plugin(), port);
    }
    void setControl(const char* symbol, float value) { controls_[portIndex(symbol)] = value; }
    float control(const char* symbol) const { return controls_[portIndex(symbol)]; }
    std::vector<float>& controls() { return controls_; }

    // A MIDI event for the next run, at a frame of that run.
    void addMIDI(int64_t frame, std::vector<uint8_t> bytes) {
        struct {
            LV2_Atom_Event event;
            uint8_t bytes[16];
        } event{};
        event.event.time.frames = frame;
        event.event.body.type = midiEvent_;
        event.event.body.size = uint32_t(bytes.size());
        std::memcpy(event.bytes, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof event.bytes));
        lv2_atom_sequence_append_event(sequence(), kMidiBytes - sizeof(LV2_Atom), &event.event);
    }
    void noteOn(int64_t frame, uint8_t note, uint8_t velocity = 100) { addMIDI(frame, {0x90, note, velocity}); }
    // The time unit written in the MIDI sequence's header from now on (0 unless set).
    void setSequenceUnit(LV2_URID unit) { sequence()->body.unit = unit; }
    void noteOff(int64_t frame, uint8_t note) { addMIDI(frame, {0x80, note, 0}); }

    // Runs one block; returns its left channel (the right is kept in lastRight()).
    std::vector<float> run(uint32_t frames) {
        if (frames > kMaxBlock) throw std::invalid_argument("block too long for the test host");
        lilv_instance_run(instance_, frames);
        clearMIDI();
        lastRight_.assign(right_.begin(), right_.begin() + frames);
        return {left_.begin(), left_.begin() + frames};
    }
    // Runs `total` frames in blocks of `block`; returns the left channel.
    std::vector<float> render(std::size_t total, uint32_t block = 512) {
        std::vector<float> out;
        while (out.size() < total) {
            auto slice = run(uint32_t(std::min<std::size_t>(block, total - out.size())));
            out.insert(out.end(), slice.begin(), slice.end());
        }
        return out;
    }
    const std::vector<float>& lastRight() const { return lastRight_; }
    // Runs without writing into the test's buffers' view (for allocation counting): no copies made.
    void runInPlace(uint32_t frames) {
        lilv_instance_run(instance_, frames);
        clearMIDI();
    }
    const float* left() const { return left_.data(); }
    const float* right() const { return right_.data(); }

    LilvState* save() {
        return lilv_state_new_from_instance(host_.plugin(), instance_, host_.uridMap(), nullptr, nullptr, nullptr,
                                            nullptr, getValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                            nullptr);
    }
    void restore(const LilvState* state) { lilv_state_restore(state, instance_, setValue, this, 0, nullptr); }
    // Waits until the instance saves a state equal to `expected`: a restored state's values arrive a moment
    // after the restore, from the plug-in's own main queue. Whether they came within the limit.
    bool waitUntilSaving(const LilvState* expected, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return waitFor(
            [&] {
                LilvState* now = save();
                const bool same = now && lilv_state_equals(now, expected);
                lilv_state_free(now);
                return same;
            },
            limit);
    }
    const LV2_State_Interface* stateInterface() const {
        return static_cast<const LV2_State_Interface*>(
            lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    }
    LV2_Handle handle() const { return lilv_instance_get_handle(instance_); }

private:
    static constexpr std::size_t kMidiBytes = 64 * 1024;
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(midi_.data()); }
    void clearMIDI() {
        sequence()->atom.type = sequence_;
        lv2_atom_sequence_clear(sequence());
    }
    static const void* getValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
        auto* instance = static_cast<LV2TestInstance*>(self);
        *size = sizeof(float);
        *type = instance->host_.map(LV2_ATOM__Float);
        return &instance->controls_[instance->portIndex(symbol)];
    }
    static void setValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto* instance = static_cast<LV2TestInstance*>(self);
        if (size == sizeof(float) && type == instance->host_.map(LV2_ATOM__Float))
            instance->controls_[instance->portIndex(symbol)] = *static_cast<const float*>(value);
    }

    LV2TestHost& host_;
    double sampleRate_;
    LilvInstance* instance_ = nullptr;
    LV2_URID midiEvent_ = 0, sequence_ = 0;
    std::vector<float> controls_, left_, right_, lastRight_;
    std::vector<uint64_t> midi_;
};

// The X11 interface of one instance, loaded as a host loads it: found in the bundle's description, its binary
// opened, instantiated inside the test's parent window with instance access, the URID map and resizing. The
// sizes it asks for and the values it writes to ports are kept; idle() is the host's idle call.
class LV2TestInterface {
public:
    struct Write {
        uint32_t port;
        float value;
    };

    LV2TestInterface(LV2TestHost& host, LV2TestInstance& instance, unsigned long parentWindow) {
        LilvUIs* uis = lilv_plugin_get_uis(host.plugin());
        LilvNode* x11 = lilv_new_uri(host.world(), LV2_UI__X11UI);
        LILV_FOREACH (uis, i, uis) {
            const LilvUI* ui = lilv_uis_get(uis, i);
            if (!lilv_ui_is_a(ui, x11)) continue;
            uri_ = lilv_node_as_uri(lilv_ui_get_uri(ui));
            char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
            char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
            binary_ = binary ? binary : "";
            bundle_ = bundle ? bundle : "";
            lilv_free(binary);
            lilv_free(bundle);
            break;
        }
        lilv_node_free(x11);
        lilv_uis_free(uis);
        if (uri_.empty()) return;
        // The plug-in's library is open already: this is the same copy, with the same framework.
        library_ = dlopen(binary_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library_) return;
        auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library_, "lv2ui_descriptor"));
        for (uint32_t index = 0; entry; ++index) {
            const LV2UI_Descriptor* candidate = entry(index);
            if (!candidate) break;
            if (uri_ == candidate->URI) descriptor_ = candidate;
        }
        if (!descriptor_) return;
        resize_ = {this, [](LV2UI_Feature_Handle h, int width, int height) {
                       auto* self = static_cast<LV2TestInterface*>(h);
                       std::lock_guard lock(self->mutex_);
                       self->size_ = {width, height};
                       return 0;
                   }};
        parentFeature_ = {LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(parentWindow))};
        accessFeature_ = {LV2_INSTANCE_ACCESS_URI, instance.handle()};
        resizeFeature_ = {LV2_UI__resize, &resize_};
        features_ = {&parentFeature_, &accessFeature_, &resizeFeature_};
        for (auto* feature = host.features(); *feature; ++feature) features_.push_back(*feature);
        features_.push_back(nullptr);
        handle_ = descriptor_->instantiate(descriptor_, host.pluginURI().c_str(), bundle_.c_str(), write, this,
                                           &widget_, features_.data());
        if (descriptor_->extension_data)
            idle_ = static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
    }
    ~LV2TestInterface() {
        if (handle_) descriptor_->cleanup(handle_);
        if (library_) dlclose(library_);
    }
    LV2TestInterface(const LV2TestInterface&) = delete;
    LV2TestInterface& operator=(const LV2TestInterface&) = delete;

    // Whether the bundle declares an X11 interface at all.
    bool declared() const { return !uri_.empty(); }
    bool valid() const { return handle_ != nullptr; }
    bool hasIdleInterface() const { return idle_ != nullptr; }
    unsigned long widget() const { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(widget_)); }
    // The last size the interface asked for, {0, 0} before any.
    std::pair<int, int> requestedSize() {
        std::lock_guard lock(mutex_);
        return size_;
    }
    std::vector<Write> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    // The host's idle call: 0 while the interface is open.
    int idle() { return idle_ && handle_ ? idle_->idle(handle_) : 1; }
    // The host tells the interface a control port's value, as it does after changing it.
    void portEvent(uint32_t port, float value) {
        if (handle_ && descriptor_->port_event) descriptor_->port_event(handle_, port, sizeof(float), 0, &value);
    }

private:
    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer) {
        auto* self = static_cast<LV2TestInterface*>(const_cast<void*>(controller));
        if (protocol != 0 || size != sizeof(float)) return;
        std::lock_guard lock(self->mutex_);
        self->writes_.push_back({port, *static_cast<const float*>(buffer)});
    }

    std::string uri_, binary_, bundle_;
    void* library_ = nullptr;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    LV2UI_Handle handle_ = nullptr;
    LV2UI_Widget widget_ = nullptr;
    LV2UI_Resize resize_{};
    LV2_Feature parentFeature_{}, accessFeature_{}, resizeFeature_{};
    std::vector<const LV2_Feature*> features_;
    std::mutex mutex_;
    std::pair<int, int> size_{0, 0};
    std::vector<Write> writes_;
};
