/*
 * Values go into a table the render thread does not read yet, and writing its last index publishes
 * it. The swap changes table_ and the oscillator in one hand-off step, so a render never sees one
 * without the other.
 */
#include "SXKernelWaveform.h"

#include <utility>

void SXKernelWaveform::destroyTable(void* table) {
    auto* ftbl = static_cast<sp_ftbl*>(table);
    sp_ftbl_destroy(&ftbl);
}

SXKernelWaveform::~SXKernelWaveform() {
    if (table_) sp_ftbl_destroy(&table_);
    if (filling_) sp_ftbl_destroy(&filling_);
}

void SXKernelWaveform::setUp(sp_data* sp, uint32_t size) {
    size_ = size;
    if (filling_) sp_ftbl_destroy(&filling_);  // a fill left unfinished is replaced
    sp_ftbl_create(sp, &filling_, size);
    if (filling_ && filling_->size == 0) takeFilled();  // nothing to write
}

void SXKernelWaveform::setValue(uint32_t index, float value) {
    if (filling_) {
        if (index < filling_->size) filling_->tbl[index] = value;
        // The last index alone ends the fill: with size 4, index 3 publishes the table whatever
        // was written before, so write in ascending order.
        if (index + 1 == filling_->size) takeFilled();
        return;
    }
    handOff_.perform([this, index, value] {
        if (table_ && index < table_->size) table_->tbl[index] = value;
    });
}

void SXKernelWaveform::takeFilled() {
    // Emptying filling_ first sends later setValue calls to the table in use.
    sp_ftbl* fresh = std::exchange(filling_, nullptr);
    handOff_.freeRetired();
    handOff_.performRetiring([this, fresh] {
        handOff_.retire(std::exchange(table_, fresh), destroyTable);
        if (oscillator_) oscillator_->tbl = fresh;  // never leave the oscillator on a freed table
    });
    handOff_.freeRetired();
}
