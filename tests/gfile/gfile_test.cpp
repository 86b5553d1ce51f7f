#include <gtest/gtest.h>

#include "graph/graph.hpp"
