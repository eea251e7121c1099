/*
 * Gives platform exceptions and ordinary C++ exceptions one way out. SXTryOperation catches the
 * first kind and the inner lambda the second; either ends up in one exception_ptr, rethrown once
 * both callbacks are done.
 */
#include "SXTry.h"

#include "NSError.h"
#include "SXTryOperation.h"

#include <exception>

void SXTry(const std::function<void()>& operation) {
    std::exception_ptr error;
    SXTryOperation(
        [&] {
            try {
                operation();
            } catch (const NSException&) {
                // This handler must stand before the catch-all, which would otherwise store the
                // platform exception unconverted.
                throw;  // the catch block below builds the error for it
            } catch (...) {
                error = std::current_exception();
            }
        },
        [&](const NSException& exception) {
            LocalizedError::UserInfo info;
            info[NSLocalizedDescriptionKey] = exception.description();
            if (exception.hasReason()) info[NSLocalizedFailureReasonErrorKey] = exception.reason();
            info["exception"] = exception;
            error = std::make_exception_ptr(NSError(SXTryErrorDomain, 0, std::move(info)));
        });
    if (error) std::rethrow_exception(error);
}
