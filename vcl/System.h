// Basic types of the class library: the root object, its exceptions and the
// few runtime helpers the game calls (IntToStr).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vcl {

using WORD = std::uint16_t;
using BYTE = std::uint8_t;

class TObject {
public:
    virtual ~TObject() = default;
    TObject() = default;
    // Runs before the destructor when the library frees the object (Free),
    // while every derived part is still alive.
    virtual void BeforeDestruction() {}
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

// Thrown to leave the message loop from inside a handler: the loop shows
// whatever else a handler throws and goes on, but lets this through. The
// headless backend's stall and tests' guards against endless work derive
// from it.
struct LoopEscape {
    virtual ~LoopEscape() = default;
};

// The library reports every failure of its own as an Exception or a subclass;
// the message loop catches them and shows them in the error box.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Creating, reading or converting a resource or stream failed.
class EReadError : public Exception {
    using Exception::Exception;
};
// A named resource is not built into the executable.
class EResNotFound : public Exception {
    using Exception::Exception;
};
// Picture data that cannot be decoded.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
// No memory or system resource for a bitmap, window or font.
class EOutOfResources : public Exception {
    using Exception::Exception;
};
// An operation called in a state where it cannot act.
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

inline std::string IntToStr(int value) {
    return std::to_string(value);
}

}  // namespace vcl
