/*
 * Declares the plain data that audio code passes around: status codes, buffer lists, time stamps,
 * component descriptions and stream formats. Most structs start out zeroed, and flag words say
 * which fields or options apply. Buffer lists vary in length, so two holder types provide memory
 * for them, one on the heap and one inside the object itself; both hand out the same
 * AudioBufferList pointer. Component and format codes are four characters packed into an integer
 * at compile time.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

using OSStatus = int32_t;
using UInt32 = uint32_t;
using Float64 = double;
using FourCharCode = uint32_t;
using OSType = uint32_t;

// Status codes the system names.
inline constexpr OSStatus noErr = 0;
// Every failure here is negative, but they do not form one range: this code and -66749 lie far
// from the -108xx group, so test against noErr.
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErr_InvalidFile = -10871;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
constexpr OSStatus kAudioUnitErr_PropertyNotInUse = -10850;
constexpr OSStatus kAudioUnitErr_Initialized = -10849;
constexpr OSStatus kAudioUnitErr_InvalidOfflineRender = -10848;
constexpr OSStatus kAudioUnitErr_Unauthorized = -10847;
constexpr OSStatus kAudioComponentErr_InstanceInvalidated = -66749;
constexpr OSStatus kAudioComponentErr_NotPermitted = -10844; // same code the permission check reports

// One buffer of a list: one channel when deinterleaved, all channels when interleaved.
struct AudioBuffer {
    UInt32 mNumberChannels = 0;
    // Counts bytes, not frames or samples: 512 frames of one float channel are 2048.
    UInt32 mDataByteSize = 0;
    // Not owned: neither holder type below allocates or frees the samples, and a new list has null
    // here until someone sets it.
    void* mData = nullptr;
};

// A variable-length list of buffers: `mBuffers` really holds `mNumberBuffers` entries. Make one with
// AudioBufferListStorage (heap, sized once) or FixedAudioBufferList (stack).
struct AudioBufferList {
    UInt32 mNumberBuffers = 0;
    // Entries past the first lie beyond the declared struct, so copying an AudioBufferList by
    // value takes only one of them. Pass pointers instead.
    AudioBuffer mBuffers[1];

    // An empty list still gets room for one entry, because the struct itself declares one. With
    // 8-byte pointers the entries start at byte 8 and take 16 each, so 2 buffers need 40 bytes and
    // 0 or 1 need 24.
    static constexpr std::size_t sizeInBytes(UInt32 buffers) {
        return offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (buffers == 0 ? 1 : buffers);
    }
};

// Owns a list of `capacity` buffers (all entries zeroed, mNumberBuffers = capacity).
class AudioBufferListStorage {
public:
    // Without a capacity there is no memory, and list() returns null.
    AudioBufferListStorage() = default;
    explicit AudioBufferListStorage(UInt32 capacity)
        : bytes_(new std::byte[AudioBufferList::sizeInBytes(capacity)]()), capacity_(capacity) {
        list()->mNumberBuffers = capacity;
    }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(bytes_.get()); }
    const AudioBufferList* list() const { return reinterpret_cast<const AudioBufferList*>(bytes_.get()); }
    // The number of entries allocated. It stays the same when someone lowers mNumberBuffers in the
    // list, and mNumberBuffers must not be raised above it.
    UInt32 capacity() const { return capacity_; }

private:
    std::unique_ptr<std::byte[]> bytes_;
    UInt32 capacity_ = 0;
};

// A list of up to N buffers on the stack, for render paths that must not allocate.
template <UInt32 N>
struct FixedAudioBufferList {
    // A byte array alone has no alignment to speak of; alignas makes it fit for the list's
    // pointers. The initialiser zeroes every entry before the constructor sets the count.
    alignas(AudioBufferList) std::byte bytes[AudioBufferList::sizeInBytes(N)] = {};
    FixedAudioBufferList() { list()->mNumberBuffers = N; }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(bytes); }
};

enum AudioTimeStampFlags : UInt32 {
    kAudioTimeStampNothingValid = 0,
    kAudioTimeStampSampleTimeValid = 1u << 0,
    kAudioTimeStampHostTimeValid = 1u << 1,
    kAudioTimeStampRateScalarValid = 1u << 2,
    kAudioTimeStampWordClockTimeValid = 1u << 3,
    kAudioTimeStampSMPTETimeValid = 1u << 4,
    // Two bits, value 3. To require both times, compare the masked flags with this whole value; a
    // nonzero test passes with only one of them set.
    kAudioTimeStampSampleHostTimeValid = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid,
};

struct SMPTETime {
    int16_t mSubframes = 0;
    int16_t mSubframeDivisor = 0;
    UInt32 mCounter = 0;
    UInt32 mType = 0;
    UInt32 mFlags = 0;
    int16_t mHours = 0;
    int16_t mMinutes = 0;
    int16_t mSeconds = 0;
    int16_t mFrames = 0;
};

// A field means something only when its bit in mFlags is set. A default stamp has no bit set, so
// its zero sample time is not a valid time 0; whoever fills in a field must set its flag too.
struct AudioTimeStamp {
    Float64 mSampleTime = 0;
    uint64_t mHostTime = 0;
    Float64 mRateScalar = 0;
    uint64_t mWordClockTime = 0;
    SMPTETime mSMPTETime;
    UInt32 mFlags = 0;
    UInt32 mReserved = 0;
};

using AudioUnitRenderActionFlags = UInt32;
// Bits to be combined with or, so test one by masking rather than by equality.
enum : UInt32 {
    kAudioUnitRenderAction_PreRender = 1u << 2,
    kAudioUnitRenderAction_PostRender = 1u << 3,
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
};

// Identifies a kind of audio unit. Two descriptions name the same component when type, subtype and
// manufacturer agree; flags are informational.
struct AudioComponentDescription {
    OSType componentType = 0;
    OSType componentSubType = 0;
    OSType componentManufacturer = 0;
    UInt32 componentFlags = 0;
    UInt32 componentFlagsMask = 0;

    bool sameComponent(const AudioComponentDescription& o) const {
        return componentType == o.componentType && componentSubType == o.componentSubType &&
               componentManufacturer == o.componentManufacturer;
    }
    // Compares the flags as well, so two descriptions of the same component can be unequal here;
    // use sameComponent to ask about identity.
    bool operator==(const AudioComponentDescription&) const = default;
};

enum : UInt32 { kAudioComponentFlag_SandboxSafe = 2, kAudioComponentFlag_CanLoadInProcess = 0x10 };

using AudioComponentInstantiationOptions = UInt32;
enum : UInt32 {
    kAudioComponentInstantiation_LoadOutOfProcess = 1,
    kAudioComponentInstantiation_LoadInProcess = 2,
};

// Four characters packed big-endian, as component codes are written ("aufx" ...).
constexpr FourCharCode fourCharCode(const char (&code)[5]) {
    // The parameter takes exactly four characters and the closing zero, so a literal of another
    // length does not compile. Going through uint8_t keeps a character above 0x7F from spreading
    // its sign over the higher bytes. "aufx" gives 0x61756678.
    return (FourCharCode(uint8_t(code[0])) << 24) | (FourCharCode(uint8_t(code[1])) << 16) |
           (FourCharCode(uint8_t(code[2])) << 8) | FourCharCode(uint8_t(code[3]));
}

// Audio unit component types.
constexpr OSType kAudioUnitType_Output = fourCharCode("auou");
constexpr OSType kAudioUnitType_MusicDevice = fourCharCode("aumu");
constexpr OSType kAudioUnitType_MusicEffect = fourCharCode("aumf");
constexpr OSType kAudioUnitType_FormatConverter = fourCharCode("aufc");
constexpr OSType kAudioUnitType_Effect = fourCharCode("aufx");
constexpr OSType kAudioUnitType_Mixer = fourCharCode("aumx");
constexpr OSType kAudioUnitType_Generator = fourCharCode("augn");
constexpr OSType kAudioUnitType_MIDIProcessor = fourCharCode("aumi");
constexpr OSType kAudioUnitManufacturer_Apple = fourCharCode("appl");
constexpr OSType kAudioUnitSubType_Sampler = fourCharCode("samp");
// Built-in effect subtypes (type 'aufx', manufacturer 'appl').
constexpr OSType kAudioUnitSubType_Distortion = fourCharCode("dist");
constexpr OSType kAudioUnitSubType_LowPassFilter = fourCharCode("lpas");
constexpr OSType kAudioUnitSubType_HighPassFilter = fourCharCode("hpas");
constexpr OSType kAudioUnitSubType_LowShelfFilter = fourCharCode("lshf");
constexpr OSType kAudioUnitSubType_HighShelfFilter = fourCharCode("hshf");
constexpr OSType kAudioUnitSubType_DynamicsProcessor = fourCharCode("dcmp");
constexpr OSType kAudioUnitSubType_Delay = fourCharCode("dely");
constexpr OSType kAudioUnitSubType_Reverb = fourCharCode("rvrb");
constexpr OSType kAudioUnitSubType_Reverb2 = fourCharCode("rvb2");

// Audio data format identifiers (file settings).
constexpr UInt32 kAudioFormatLinearPCM = fourCharCode("lpcm");
// The trailing space is part of the code and fills the fourth place.
constexpr UInt32 kAudioFormatMPEG4AAC = fourCharCode("aac ");

// Independent bits; bit 4 is not named here, so the last value is 32 and not 16.
enum : UInt32 {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
};

// For linear PCM the byte counts depend on kAudioFormatFlagIsNonInterleaved: with it they describe
// one channel, without it all of them. Stereo 32-bit float has mBytesPerFrame 4 when deinterleaved
// and 8 when interleaved, with mChannelsPerFrame 2 in both cases.
struct AudioStreamBasicDescription {
    Float64 mSampleRate = 0;
    UInt32 mFormatID = 0;
    UInt32 mFormatFlags = 0;
    UInt32 mBytesPerPacket = 0;
    UInt32 mFramesPerPacket = 0;
    UInt32 mBytesPerFrame = 0;
    UInt32 mChannelsPerFrame = 0;
    UInt32 mBitsPerChannel = 0;
    UInt32 mReserved = 0;
};
