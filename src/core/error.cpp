/*
 * Puts the place of a bad value in front of a conversion error's message.
 */
#include "core/error.h"

namespace lunavel {

ConversionError InContext(std::string_view place, const ConversionError& error) {
    return ConversionError(std::string(place) + ": " + error.what());
}

}  // namespace lunavel
