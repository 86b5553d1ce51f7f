#include <cstddef>
#include <span>

#include "fflow/driver.hpp"

int main(int argc, char** argv) {
  return Fflow::main(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
}
