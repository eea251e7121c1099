/*
 * Builds one registry entry, either from a single registered string that holds maker and name
 * together or from separate fields, and turns a component type code into a readable name. Both
 * constructors store the type name up front through typeNameOf, so the accessors only return
 * stored values. The description is kept as given and stays the source of the type name.
 */
#include "AVAudioUnitComponent.h"

const std::string AVAudioUnitTypeOutput = "Output";
const std::string AVAudioUnitTypeMusicDevice = "Music Device";
const std::string AVAudioUnitTypeMusicEffect = "Music Effect";
const std::string AVAudioUnitTypeFormatConverter = "Format Converter";
const std::string AVAudioUnitTypeEffect = "Effect";
const std::string AVAudioUnitTypeMixer = "Mixer";
const std::string AVAudioUnitTypePanner = "Panner";
const std::string AVAudioUnitTypeGenerator = "Generator";
const std::string AVAudioUnitTypeOfflineEffect = "Offline Effect";
const std::string AVAudioUnitTypeMIDIProcessor = "MIDI Processor";

AVAudioUnitComponent::AVAudioUnitComponent(const AudioComponentDescription& description,
                                           const std::string& registeredName, uint32_t version)
    : description_(description), typeName_(typeNameOf(description.componentType)), version_(version) {
    // Splits at the first colon followed by a space, so "Maker: Big: Reverb" gives the maker
    // "Maker" and the name "Big: Reverb". Without that pair the whole string is the name and the
    // maker stays empty.
    auto colon = registeredName.find(": ");
    if (colon == std::string::npos) {
        name_ = registeredName;
    } else {
        manufacturerName_ = registeredName.substr(0, colon);
        // Skips both separator characters. When nothing follows them the start equals the string's
        // length, which substr accepts, giving an empty name.
        name_ = registeredName.substr(colon + 2);
    }
}

AVAudioUnitComponent::AVAudioUnitComponent(const AudioComponentDescription& description, std::string name,
                                           std::string manufacturerName, uint32_t version, std::string uri)
    : description_(description),
      name_(std::move(name)),
      manufacturerName_(std::move(manufacturerName)),
      typeName_(typeNameOf(description.componentType)),
      version_(version),
      uri_(std::move(uri)) {}

std::string AVAudioUnitComponent::typeNameOf(OSType componentType) {
    switch (componentType) {
        case kAudioUnitType_Output: return AVAudioUnitTypeOutput;
        case kAudioUnitType_MusicDevice: return AVAudioUnitTypeMusicDevice;
        case kAudioUnitType_MusicEffect: return AVAudioUnitTypeMusicEffect;
        case kAudioUnitType_FormatConverter: return AVAudioUnitTypeFormatConverter;
        case kAudioUnitType_Effect: return AVAudioUnitTypeEffect;
        case kAudioUnitType_Mixer: return AVAudioUnitTypeMixer;
        case fourCharCode("aupn"): return AVAudioUnitTypePanner;
        case kAudioUnitType_Generator: return AVAudioUnitTypeGenerator;
        case fourCharCode("auol"): return AVAudioUnitTypeOfflineEffect;
        case kAudioUnitType_MIDIProcessor: return AVAudioUnitTypeMIDIProcessor;
        default: break;
    }
    // A type with no name is spelled from its four bytes, highest first, with shifts of 24, 16, 8
    // and 0: 0x74657374 gives "test". Bytes are copied as they are, printable or not.
    std::string code(4, ' ');
    for (int i = 0; i < 4; ++i) code[std::size_t(i)] = char((componentType >> (24 - 8 * i)) & 0xff);
    return code;
}
