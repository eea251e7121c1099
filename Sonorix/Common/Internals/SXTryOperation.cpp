/*
 * Runs one callback and routes a platform exception to the other.
 */
#include "SXTryOperation.h"

void SXTryOperation(const std::function<void()>& tryBlock, const std::function<void(const NSException&)>& catchBlock) {
    try {
        tryBlock();
    } catch (const NSException& exception) {
        // Calling an empty std::function would throw, so without a handler the exception is
        // dropped.
        if (catchBlock) catchBlock(exception);
    }
}
