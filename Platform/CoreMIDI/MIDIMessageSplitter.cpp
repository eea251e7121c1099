/*
 * Turns a raw MIDI byte stream into whole messages, keeping its place between calls. The list
 * overload walks the packets and hands their bytes to the byte overload, which gathers a SysEx in
 * sysEx_ or a shorter message in message_, with needed_ counting down the data bytes still to
 * come. The pointer given to emit is good only during that call, because the buffers are cleared
 * right after it.
 */
#include "MIDIMessageSplitter.h"

// Channel messages are told apart by the high nibble alone, system ones by the whole byte: 0x93
// masks to 0x90 and takes 2.
std::size_t MIDIMessageSplitter::dataBytesFor(Byte status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        case 0xF0:
            switch (status) {
                case 0xF1:
                case 0xF3: return 1;
                case 0xF2: return 2;
                default: return 0;
            }
        default: return 2;
    }
}

void MIDIMessageSplitter::reset() {
    message_.clear();
    sysEx_.clear();
    inSysEx_ = sysExOverflowed_ = false;
    runningStatus_ = 0;
    needed_ = 0;
}

void MIDIMessageSplitter::feed(const MIDIPacketList* list, const Emit& emit) {
    if (!list) return;
    const MIDIPacket* packet = &list->packet[0];
    for (uint32_t i = 0; i < list->numPackets; ++i) {
        feed(packet->timeStamp, MIDIPacketBytes(packet), packet->length, emit);
        packet = MIDIPacketNext(packet);
    }
}

void MIDIMessageSplitter::feed(MIDITimeStamp time, const Byte* bytes, std::size_t size, const Emit& emit) {
    for (std::size_t i = 0; i < size; ++i) {
        Byte b = bytes[i];
        if (b >= 0xF8) {  // real-time: may sit inside any other message
            emit(time, &b, 1);
            continue;
        }
        if (inSysEx_) {
            if (b == 0xF7) {
                sysEx_.push_back(b);
                if (!sysExOverflowed_) emit(time, sysEx_.data(), sysEx_.size());
                sysEx_.clear();
                inSysEx_ = false;
                continue;
            }
            if (b < 0x80) {
                // The cap counts the leading 0xF0 but not the closing 0xF7. Past it, bytes are
                // still swallowed, so the end byte closes the message without a truncated one
                // being emitted.
                if (sysEx_.size() < sysExCap_) sysEx_.push_back(b);
                else sysExOverflowed_ = true;
                continue;
            }
            sysEx_.clear();  // interrupted: the unfinished message is dropped
            inSysEx_ = false;
        }
        if (b == 0xF0) {
            inSysEx_ = true;
            sysExOverflowed_ = false;
            sysEx_.assign(1, b);
            runningStatus_ = 0;
            message_.clear();
            needed_ = 0;
            continue;
        }
        if (b & 0x80) {
            message_.assign(1, b);
            needed_ = dataBytesFor(b);
            runningStatus_ = b < 0xF0 ? b : 0;  // system common messages cancel running status
            if (needed_ == 0) {
                if (b == 0xF6) emit(time, &b, 1);  // tune request; F4, F5 and a stray F7 are skipped
                message_.clear();
            }
            continue;
        }
        // After a complete message needed_ is 0 while runningStatus_ stays: 90 3C 40 3E 40 emits
        // 90 3C 40, then 90 3E 40.
        if (needed_ == 0) {  // a data byte with no message in progress
            if (runningStatus_ == 0) continue;
            message_.assign(1, runningStatus_);
            needed_ = dataBytesFor(runningStatus_);
        }
        message_.push_back(b);
        if (--needed_ == 0) {
            emit(time, message_.data(), message_.size());
            message_.clear();
        }
    }
}
