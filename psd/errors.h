// The document engine's errors, below every part of it: the reader, the
// renderer and the writer throw these and nothing else of their own.
#pragma once

#include <stdexcept>

namespace psd {

// Damaged or unreadable data; what() names the problem but not the file.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Data that is well formed but asks for something not rendered (a colour model, a
// noise gradient); distinct from damage so that callers can skip the layer quietly.
class Unsupported : public Error {
public:
    using Error::Error;
};

// Every failure of the writer: names the file and the reason.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace psd
