#include "allocation_probe.h"

#include <cstdlib>
#include <new>

// Replaces every form of the array allocation functions, so all of them go
// through malloc and free (sanitizers see matching pairs).

namespace {
std::size_t largest = 0;

void* Allocate(std::size_t size) {
  if (size > largest) largest = size;
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void ResetArrayAllocations() { largest = 0; }
std::size_t LargestArrayAllocation() { return largest; }

void* operator new[](std::size_t size) {
  if (void* memory = Allocate(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
