#include <cstddef>
#include <span>

#include "ftest/driver.hpp"

int main(int argc, char** argv) {
  return Ftest::main(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
}
