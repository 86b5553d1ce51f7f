// The program fflow: the driver's whole process, with what only a program may do: a signal that
// ends the process removes the temporary files of the outputs first.
#include <cstddef>
#include <span>

#include "fflow/driver.hpp"
#include "ftest/temporaries.hpp"

int main(int argc, char** argv) {
  Ftest::remove_temporaries_on_ending_signals();
  return Fflow::main(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                     {Ftest::temporary_tracker(0), Ftest::temporary_tracker(1)});
}
