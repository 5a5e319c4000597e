#pragma once
// Watches array allocations (new[]) in this test program, so a test can see
// how much a reader asked for before it gave up.

#include <cstddef>

void ResetArrayAllocations();
// Largest single new[] request since the last reset, in bytes.
std::size_t LargestArrayAllocation();
