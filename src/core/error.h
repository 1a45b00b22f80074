#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lunavel {

// A value that must be a number or a date is not: the operation stops with this message (UTF-8).
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file could not be read, written, renamed or created: the operation stops with this message (UTF-8).
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // With the error number of the failed system call, when one is known.
    IoError(const std::string& message, int errorNumber)
        : std::runtime_error(message), errorNumber_(errorNumber) {}
    // The error number (ENOSPC …); 0 when none is known.
    int ErrorNumber() const { return errorNumber_; }

private:
    int errorNumber_ = 0;
};

// Outside input is refused as it stands (beyond a capacity, malformed); nothing was changed.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The same conversion error with the place of the value in front: "<place>: <message>". The place
// names the file, the line or race and the field, so that a bad record can be found.
ConversionError InContext(std::string_view place, const ConversionError& error);

}  // namespace lunavel
