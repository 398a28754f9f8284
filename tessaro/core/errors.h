// SPDX-License-Identifier: GPL-3.0-or-later
// The failures core functions throw. what() is the short message a user sees;
// kind() names the failure where code must tell failures apart.
// Plain value types; safe on any thread.
#pragma once

#include <stdexcept>
#include <string>

namespace tessaro {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // Short name of the failure, e.g. "InvalidArgument".
  virtual const char* kind() const noexcept { return "Error"; }
};

#define TESSARO_ERROR_KIND(Name)                                 \
  class Name : public Error {                                    \
   public:                                                       \
    using Error::Error;                                          \
    const char* kind() const noexcept override { return #Name; } \
  }

// A value outside what the function accepts ("n_colors must be ≥ 2").
TESSARO_ERROR_KIND(InvalidArgument);
// A file or program that does not exist or cannot be read; message is the path.
TESSARO_ERROR_KIND(FileNotFound);
// An outside program that ran and failed (non-zero exit status).
TESSARO_ERROR_KIND(ToolFailed);
// Reading or writing a file failed.
TESSARO_ERROR_KIND(IoError);
// A long operation stopped because its cancel flag was set.
TESSARO_ERROR_KIND(Cancelled);

#undef TESSARO_ERROR_KIND

}  // namespace tessaro
