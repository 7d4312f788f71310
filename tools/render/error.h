#pragma once
#include <stdexcept>

namespace render {

// A failure the user can act on; main prints its message as one line.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace render
