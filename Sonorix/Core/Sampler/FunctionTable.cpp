/*
 * Holds a float table whose memory several tables can share until one of them is refilled.
 */
#include "FunctionTable.h"

#include <algorithm>

namespace SonorixCore {

void FunctionTable::init(int length) {
    // An unchanged length keeps the present contents, shared or not; a new length leaves the
    // values unset.
    if (length == length_) return;
    length_ = length > 0 ? length : 0;
    data_.reset(length_ > 0 ? new float[length_] : nullptr);
}

void FunctionTable::shareContents(const FunctionTable& other) {
    data_ = other.data_;
    length_ = other.length_;
}

void FunctionTable::ownContents() {
    // A sole owner writes in place; otherwise the values are copied so that the other tables keep
    // theirs.
    if (!data_ || data_.use_count() == 1) return;
    std::shared_ptr<float[]> own(new float[length_]);
    std::copy_n(data_.get(), length_, own.get());
    data_ = std::move(own);
}

void FunctionTable::deinit() {
    data_.reset();
    length_ = 0;
}

void FunctionTable::sinusoid(float amplitude) {
    if (!data_) init(256);
    ownContents();
    const double n = length_;
    // One full period without repeating its start: four entries at amplitude 1 give about 0, 1, 0,
    // -1.
    for (int i = 0; i < length_; ++i) data_[i] = float(double(amplitude) * std::sin(2.0 * M_PI * double(i) / n));
}

void FunctionTable::triangle(float amplitude) {
    if (!data_) init(2);
    ownContents();
    if (length_ == 2) {
        data_[0] = -amplitude;
        data_[1] = amplitude;
        return;
    }
    const float n = float(length_);
    for (int i = 0; i < length_; ++i) data_[i] = 2.0f * amplitude * (0.25f - std::fabs(float(i) / n - 0.5f));
}

} // namespace SonorixCore
